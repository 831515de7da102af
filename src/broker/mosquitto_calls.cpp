/*
 * Loads the shared libraries at run time, looks up each function by name and fills a table of
 * typed pointers for callers to call through. The problem string steers the work: while it is
 * empty the loading goes on, and the first failure fills it, ends the lookups and becomes the
 * caller's why. The version is checked before the remaining lookups, and the library's own
 * initialisation comes last, only with a full table.
 */
#include "broker/mosquitto_calls.h"

#include <dlfcn.h>
#include <openssl/opensslv.h>

namespace {

// The shared objects by the names the headers we build against require:
// libmosquitto 2.x keeps the soname of 1.x, and OpenSSL 3 is libssl.so.3.
static_assert(LIBMOSQUITTO_MAJOR == 2, "libmosquitto.so.1 is the soname of libmosquitto 2.x");
static_assert(OPENSSL_VERSION_MAJOR == 3, "libssl.so.3 and libcrypto.so.3 are OpenSSL 3's");
constexpr const char* mosquitto_library = "libmosquitto.so.1";
constexpr const char* mosquitto_package = "libmosquitto1";
constexpr const char* ssl_library = "libssl.so.3";
constexpr const char* crypto_library = "libcrypto.so.3";
constexpr const char* ssl_package = "libssl3";

struct LoadedLibraries {
  // The braces make every pointer null until its lookup succeeds.
  MosquittoCalls calls{};
  std::string problem;  // empty once every call is found
};

// RTLD_NOW resolves the library's function references here, so one that cannot be met is reported
// as a load failure rather than ending the program at a later call.
void* open_library(const char* name, const char* package, std::string& problem) {
  // RTLD_LOCAL: their names stay out of the program's own lookups.
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    problem = std::string("--mqtt and --remote need ") + name + " (Debian package " + package +
              "), which cannot be loaded: " + (why ? why : "not found");
  }
  return library;
}

// Call is deduced from the table's field, so the pointer gets the type the library's header
// declares. The symbol is only a string: nothing checks that it belongs to that field, so a wrong
// pairing would compile.
template <typename Call>
void find_call(void* library, const char* library_name, const char* package, const char* symbol,
               Call& call, std::string& problem) {
  // Keeps the first failure as the one reported and lets the caller list its lookups without a
  // test after each.
  if (!problem.empty()) return;
  void* found = dlsym(library, symbol);
  if (!found) {
    problem = std::string(library_name) + " has no " + symbol + "; --mqtt and --remote need " +
              library_name + " of the Debian package " + package;
    return;
  }
  call = reinterpret_cast<Call>(found);
}

LoadedLibraries load_libraries() {
  LoadedLibraries l;
  void* mosq = open_library(mosquitto_library, mosquitto_package, l.problem);
  if (!mosq) return l;
  void* ssl = open_library(ssl_library, ssl_package, l.problem);
  if (!ssl) return l;
  void* crypto = open_library(crypto_library, ssl_package, l.problem);
  if (!crypto) return l;
  MosquittoCalls& c = l.calls;
  const auto from_mosquitto = [&](const char* symbol, auto& call) {
    find_call(mosq, mosquitto_library, mosquitto_package, symbol, call, l.problem);
  };
  from_mosquitto("mosquitto_lib_version", c.lib_version);
  // Needed before the call below, which would otherwise go through a null pointer.
  if (!l.problem.empty()) return l;
  // A library of another major version (or an older minor one) under the
  // same name would take these calls with other meanings.
  int major = 0, minor = 0, revision = 0;
  c.lib_version(&major, &minor, &revision);
  // Built against 2.0, for example, this accepts 2.0 and 2.1 but refuses 1.6 and 3.0; the revision
  // is only reported.
  if (major != LIBMOSQUITTO_MAJOR || minor < LIBMOSQUITTO_MINOR) {
    l.problem = std::string(mosquitto_library) + " is libmosquitto " + std::to_string(major) + "." +
                std::to_string(minor) + "." + std::to_string(revision) +
                "; --mqtt and --remote need " + std::to_string(LIBMOSQUITTO_MAJOR) + "." +
                std::to_string(LIBMOSQUITTO_MINOR) + " or a later " +
                std::to_string(LIBMOSQUITTO_MAJOR) + ".x (Debian package " + mosquitto_package +
                ")";
    return l;
  }
  from_mosquitto("mosquitto_lib_init", c.lib_init);
  from_mosquitto("mosquitto_strerror", c.strerror);
  from_mosquitto("mosquitto_reason_string", c.reason_string);
  from_mosquitto("mosquitto_new", c.create);
  from_mosquitto("mosquitto_destroy", c.destroy);
  from_mosquitto("mosquitto_threaded_set", c.threaded_set);
  from_mosquitto("mosquitto_int_option", c.int_option);
  from_mosquitto("mosquitto_connect_v5_callback_set", c.connect_callback_set);
  from_mosquitto("mosquitto_disconnect_v5_callback_set", c.disconnect_callback_set);
  from_mosquitto("mosquitto_publish_v5_callback_set", c.publish_callback_set);
  from_mosquitto("mosquitto_subscribe_v5_callback_set", c.subscribe_callback_set);
  from_mosquitto("mosquitto_message_v5_callback_set", c.message_callback_set);
  from_mosquitto("mosquitto_log_callback_set", c.log_callback_set);
  from_mosquitto("mosquitto_username_pw_set", c.username_pw_set);
  from_mosquitto("mosquitto_will_set_v5", c.will_set);
  from_mosquitto("mosquitto_tls_set", c.tls_set);
  from_mosquitto("mosquitto_tls_insecure_set", c.tls_insecure_set);
  from_mosquitto("mosquitto_ssl_get", c.ssl_get);
  from_mosquitto("mosquitto_connect_async", c.connect_async);
  from_mosquitto("mosquitto_loop", c.loop);
  from_mosquitto("mosquitto_subscribe_v5", c.subscribe);
  from_mosquitto("mosquitto_publish_v5", c.publish);
  from_mosquitto("mosquitto_disconnect_v5", c.disconnect);
  find_call(ssl, ssl_library, ssl_package, "SSL_get_verify_result", c.ssl_get_verify_result,
            l.problem);
  find_call(crypto, crypto_library, ssl_package, "X509_verify_cert_error_string",
            c.x509_verify_cert_error_string, l.problem);
  // Skipped after a failed lookup, when lib_init itself may be null.
  if (l.problem.empty()) c.lib_init();
  return l;
}

// Loaded once, the first time a connection is asked for, and kept.
const LoadedLibraries& loaded_libraries() {
  // A static local is initialised once even if several threads arrive together. A failure is kept
  // too: later calls get the same problem without another try, so a library installed meanwhile is
  // found only after a restart.
  static const LoadedLibraries libraries = load_libraries();
  return libraries;
}

}  // namespace

const MosquittoCalls* mosquitto_calls(std::string& why) {
  const LoadedLibraries& l = loaded_libraries();
  if (!l.problem.empty()) {
    why = l.problem;
    return nullptr;
  }
  // Points into the static table, so it stays valid and needs no release; why is left untouched on
  // success.
  return &l.calls;
}
