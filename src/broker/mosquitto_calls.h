#pragma once
// The calls the connection makes into libmosquitto and OpenSSL (libssl and
// libcrypto, to say why a broker's certificate was refused). The libraries
// are loaded at run time, the first time --mqtt or --remote asks for a
// connection, so that a run without either neither maps them nor pays
// their memory: some 1.8 MiB, most of it OpenSSL's. Each call is typed by
// the library's own header, so a call through it is checked as a direct one.

#include <mosquitto.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <string>

struct MosquittoCalls {
  decltype(&mosquitto_lib_version) lib_version;
  decltype(&mosquitto_lib_init) lib_init;
  decltype(&mosquitto_strerror) strerror;
  decltype(&mosquitto_reason_string) reason_string;
  decltype(&mosquitto_new) create;
  decltype(&mosquitto_destroy) destroy;
  decltype(&mosquitto_threaded_set) threaded_set;
  decltype(&mosquitto_int_option) int_option;
  decltype(&mosquitto_connect_v5_callback_set) connect_callback_set;
  decltype(&mosquitto_disconnect_v5_callback_set) disconnect_callback_set;
  decltype(&mosquitto_publish_v5_callback_set) publish_callback_set;
  decltype(&mosquitto_subscribe_v5_callback_set) subscribe_callback_set;
  decltype(&mosquitto_message_v5_callback_set) message_callback_set;
  decltype(&mosquitto_log_callback_set) log_callback_set;
  decltype(&mosquitto_username_pw_set) username_pw_set;
  decltype(&mosquitto_will_set_v5) will_set;
  decltype(&mosquitto_tls_set) tls_set;
  decltype(&mosquitto_tls_insecure_set) tls_insecure_set;
  decltype(&mosquitto_ssl_get) ssl_get;
  decltype(&mosquitto_connect_async) connect_async;
  decltype(&mosquitto_loop) loop;
  decltype(&mosquitto_subscribe_v5) subscribe;
  decltype(&mosquitto_publish_v5) publish;
  decltype(&mosquitto_disconnect_v5) disconnect;
  // OpenSSL's, to say why a broker's certificate was refused.
  decltype(&SSL_get_verify_result) ssl_get_verify_result;
  decltype(&X509_verify_cert_error_string) x509_verify_cert_error_string;
};

// The calls, once the libraries are loaded (they stay loaded for the
// program's life) and mosquitto_lib_init has run; nullptr with why when they
// cannot be, naming the library and the Debian package that holds it.
const MosquittoCalls* mosquitto_calls(std::string& why);
