#pragma once
// The two MD5 fingerprints that decide whether a newer copy of the program is published:
// the running program file's own, and the one the update endpoint serves beside the
// installer for this host.
#include <string>
#include <utility>

namespace vlm {

// Where updates come from. The program always uses defaultUpdateEndpoint(); tests point the
// functions at a local server and its CA file.
struct UpdateEndpoint {
    std::string baseURL;  // ends in "/installer/"
    std::string caFile;   // empty: the system's root certificates
};

// The build setting VLM_UPDATE_BASE_URL with the system's roots.
UpdateEndpoint defaultUpdateEndpoint();

// The running program file's digest text and 0; an empty text and 1 on failure (gError 8002
// no path, 8003 cannot open, 8004 cannot read).
std::pair<std::string, int> getSelfMD5();

// The installer's URL for HostOS and 0; an empty text and 2 (gError 8005) for a host without
// an installer.
std::pair<std::string, int> getInstallerURL(const UpdateEndpoint& endpoint = defaultUpdateEndpoint());

// The published digest text, trimmed, and 0; an empty text and 2 (gError 8006) without an
// installer URL; an empty text and 1 when the request fails (8007) or its body does (8008).
// The answer's status is not looked at: whatever the endpoint serves is the published text.
std::pair<std::string, int> getRemoteMD5ofInstaller(const UpdateEndpoint& endpoint = defaultUpdateEndpoint());

// Text without leading and trailing Unicode white space.
std::string trimUnicodeSpace(const std::string& text);

}  // namespace vlm
