#pragma once
// A certificate authority and a server certificate for 127.0.0.1, made with the openssl
// command in a fresh folder when a test binary starts.
#include <string>

namespace vlmtest {

struct TestPki {
    std::string folder;
    std::string caFile;      // the CA certificate clients trust
    std::string certFile;    // the server's certificate, issued by the CA
    std::string keyFile;     // the server's private key
};

// Makes the files; an empty caFile tells that the openssl command failed.
TestPki makeTestPki();

}  // namespace vlmtest
