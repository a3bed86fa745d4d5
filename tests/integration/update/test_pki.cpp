#include "test_pki.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace vlmtest {

TestPki makeTestPki() {
    TestPki pki;
    // mkdtemp rewrites the trailing six X characters in place, so the template must be writable
    // and NUL-terminated.
    std::vector<char> tmpl{'/', 't', 'm', 'p', '/', 'v', 'l', 'm', '-', 'p', 'k', 'i', '-', 'X', 'X', 'X', 'X', 'X', 'X', '\0'};
    if (::mkdtemp(tmpl.data()) == nullptr) return pki;
    pki.folder = tmpl.data();
    ::chmod(pki.folder.c_str(), 0755);  // readable by a test child that drops to another user
    {
        // The inner scope closes the stream, so the config is flushed before openssl reads it.
        std::ofstream cnf(pki.folder + "/pki.cnf");
        cnf << "[req]\ndistinguished_name = dn\nprompt = no\n"
               "[dn]\nCN = vlm test CA\n"
               "[v3_ca]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
               "subjectKeyIdentifier = hash\n"
               "[v3_leaf]\nbasicConstraints = CA:FALSE\nsubjectAltName = IP:127.0.0.1,DNS:localhost\n"
               "extendedKeyUsage = serverAuth\nkeyUsage = critical,digitalSignature\n"
               "authorityKeyIdentifier = keyid\n";
    }
    const std::string d = pki.folder;
    // P-256 EC keys; -nodes leaves the keys unencrypted so no passphrase is asked for.
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    // The steps are joined by &&, so the first failing step ends the script with a nonzero status.
    // The cd lets every file name stay relative to the new folder. Certificates are valid for two
    // days, and the final chmod matches the 0755 folder mode.
    const std::string script =
        "cd '" + d + "' && "
        "openssl req -x509 -config pki.cnf -extensions v3_ca" + ec + "-keyout ca.key -out ca.pem -days 2 && "
        "openssl req -new -config pki.cnf" + ec + "-keyout server.key -out server.csr -subj /CN=127.0.0.1 && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem "
        "-days 2 -extfile pki.cnf -extensions v3_leaf && chmod 0644 ca.pem server.pem server.key";
    // All output is discarded; any failure leaves caFile empty, which is the sign callers check.
    if (std::system(("(" + script + ") >/dev/null 2>&1").c_str()) != 0) return pki;
    pki.caFile = d + "/ca.pem";
    pki.certFile = d + "/server.pem";
    pki.keyFile = d + "/server.key";
    return pki;
}

}  // namespace vlmtest
