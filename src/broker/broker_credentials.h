#pragma once
// The broker's user name and password: from a file of one line
// "user:password" (--mqtt-auth-file) that only its owner may read, or from
// NODEWATCH_MQTT_USERNAME and NODEWATCH_MQTT_PASSWORD in the environment.
// Never from the command line, where ps shows them to every user.

#include <optional>
#include <string>

struct BrokerCredentials {
  std::string username;
  std::optional<std::string> password;
};

// The credentials of the file at path; nullopt with why when it cannot be
// read, when its group or others may read it, or when its first line is not
// "user:password" (the password may hold ':'; a line feed or a carriage
// return ending the line is not part of it).
std::optional<BrokerCredentials> read_auth_file(const std::string& path, std::string& why);

// The credentials of NODEWATCH_MQTT_USERNAME and NODEWATCH_MQTT_PASSWORD as
// given (null: unset): nullopt when there is no user name, with why when
// there is a password all the same.
std::optional<BrokerCredentials> credentials_from_environment(const char* user,
                                                              const char* password,
                                                              std::string& why);
