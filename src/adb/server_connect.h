#pragma once
// Opens the connection for one operation: when no connection can be made, starts the
// server from its executable and connects once more.
#include <string>

#include "adb/connection.h"
#include "adb/result.h"

namespace adb::detail {

Result<Connection> connectOrStart(const std::string& exePath, int port);

}  // namespace adb::detail
