#pragma once
// Downloads the installer published for this host, proves it against the published digest
// and puts it in place of the running program file.
#include <string>

#include "update/fingerprints.h"
#include "update/stop_channel.h"

namespace vlm {

inline constexpr const char* kDownloadFileName = "downloadedInstaller";

// 0: the new program file is in place and the final banner is up. 1: failed, gError holds
// 1001..1012. The program file is untouched by every failure; the caller's download event
// stays open up to 1010 and is closed with "СБОЙ" for 1011 and 1012.
int SelfUpdater(const std::string& remoteMD5, const UpdateEndpoint& endpoint = defaultUpdateEndpoint());

// The progress task of a download: every 300 ms posts the size of the file at path when it
// has changed, until it takes the stop signal from done. A file that cannot be looked at
// ends the process with status 1 after one log line on the standard error stream.
void DownloadStatusUpdater(StopChannel& done, const std::string& path);

}  // namespace vlm
