/*
 * Builds the text a package dump prints for one package id, or the short reply for an id that is
 * not installed. Every number that varies between packages comes from hashing the id with its own
 * salt, so the same id always prints the same text: object hashes, the code directory suffix, the
 * app id, the key-set count and the per-user data inodes. Permission lines come from the
 * PackageInfo. Per-user install state, disabled state and runtime grants come from the DumpsysUser
 * list, in the order it is given.
 */
#include "dumpsys.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace sim {

namespace {

// Stable per-package numbers (object hashes, app id) so that a dump reads the same every time.
std::uint32_t fnv1a(const std::string& s, std::uint32_t salt) {
    // The salt is XORed into the starting value, so each salt gives a separate stream of numbers
    // for the same id.
    std::uint32_t h = 2166136261u ^ salt;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

std::string hex7(std::uint32_t v) {
    char buf[16];
    // Masking to 28 bits makes the value always print as exactly seven hex digits; for example,
    // 0x1a2b3c4d prints as "a2b3c4d".
    std::snprintf(buf, sizeof buf, "%07x", v & 0xfffffffu);
    return buf;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

std::string generateDumpsys(const std::string& id, const PackageInfo& info,
                            const std::vector<DumpsysUser>& users) {
    // A dump given by the scenario replaces the generated text entirely, so the users and their
    // grants have no effect on it.
    if (info.dumpsys) return *info.dumpsys;
    const std::string pkgHash = hex7(fnv1a(id, 1));
    const std::string filterHash = hex7(fnv1a(id, 2));
    const std::string sigHash = hex7(fnv1a(id, 3));
    // Keeps the first six of the seven hex digits.
    const std::string codeDir = "/data/app/" + id + "-" + hex7(fnv1a(id, 4)).substr(0, 6) + "==";
    // Gives an app id from 10000 to 10899; for example, a hash that leaves 123 modulo 900 gives
    // userId=10123.
    const unsigned appId = 10000 + fnv1a(id, 5) % 900;

    std::string t;
    t += "Activity Resolver Table:\n";
    t += "  Non-Data Actions:\n";
    t += "      android.intent.action.MAIN:\n";
    t += "        " + filterHash + " " + id + "/.MainActivity filter " + pkgHash + "\n";
    t += "          Action: \"android.intent.action.MAIN\"\n";
    t += "          Category: \"android.intent.category.LAUNCHER\"\n";
    t += "\n";
    t += "Key Set Manager:\n";
    t += "  [" + id + "]\n";
    // The key-set count always falls between 10 and 99.
    t += "      Signing KeySets: " + std::to_string(fnv1a(id, 6) % 90 + 10) + "\n";
    t += "\n";
    t += "Packages:\n";
    t += "  Package [" + id + "] (" + pkgHash + "):\n";
    t += "    userId=" + std::to_string(appId) + "\n";
    t += "    pkg=Package{" + filterHash + " " + id + "}\n";
    t += "    codePath=" + codeDir + "\n";
    t += "    resourcePath=" + codeDir + "\n";
    t += "    legacyNativeLibraryDir=" + codeDir + "/lib\n";
    t += "    primaryCpuAbi=arm64-v8a\n";
    t += "    secondaryCpuAbi=null\n";
    t += "    versionCode=" + std::to_string(info.versionCode) + " minSdk=26 targetSdk=29\n";
    t += "    versionName=" + info.versionName + "\n";
    t += "    splits=[base]\n";
    t += "    apkSigningVersion=2\n";
    t += "    applicationInfo=ApplicationInfo{" + filterHash + " " + id + "}\n";
    t += "    flags=[ HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ]\n";
    t += "    privateFlags=[ PRIVATE_FLAG_ACTIVITIES_RESIZE_MODE_RESIZEABLE_VIA_SDK_VERSION "
         "ALLOW_AUDIO_PLAYBACK_CAPTURE PRIVATE_FLAG_REQUEST_LEGACY_EXTERNAL_STORAGE ]\n";
    t += "    dataDir=/data/user/0/" + id + "\n";
    t += "    supportsScreens=[small, medium, large, xlarge, resizeable, anyDensity]\n";
    t += "    timeStamp=2023-04-18 11:52:07\n";
    t += "    firstInstallTime=2023-04-18 11:52:09\n";
    t += "    lastUpdateTime=2023-04-18 11:52:09\n";
    t += "    installerPackageName=null\n";
    t += "    signatures=PackageSignatures{" + sigHash + " version:2, signatures:[" +
         info.signature + "], past signatures:[]}\n";
    t += "    installPermissionsFixed=true\n";
    t += "    pkgFlags=[ HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ]\n";
    if (!info.requested.empty()) {
        t += "    requested permissions:\n";
        for (const Permission& p : info.requested)
            t += "      " + p.name + (p.restricted ? ": restricted=true" : "") + "\n";
    }
    if (!info.installPermissions.empty()) {
        t += "    install permissions:\n";
        for (const std::string& p : info.installPermissions) t += "      " + p + ": granted=true\n";
    }
    // One header line is printed per user, in the order given; a disabled user shows enabled=3,
    // any other user shows enabled=0.
    for (const DumpsysUser& u : users) {
        t += "    User " + std::to_string(u.id) + ": ceDataInode=" +
             std::to_string(fnv1a(id, 7 + u.id) % 900000 + 100000) + " installed=" +
             (u.installed ? "true" : "false") +
             " hidden=false suspended=false stopped=false notLaunched=false enabled=" +
             (u.disabled ? "3" : "0") + " instant=false virtual=false\n";
        // A user without the package gets only the header line, with no gids or permission block.
        if (!u.installed) continue;
        t += "      gids=[3003]\n";
        std::vector<const Permission*> runtime;
        // Runtime permissions are the requested ones not listed as install permissions. The
        // built-in default package lists both of its requests as install permissions, so it prints
        // no runtime block.
        for (const Permission& p : info.requested)
            if (!contains(info.installPermissions, p.name)) runtime.push_back(&p);
        // The header is left out when no runtime permission remains.
        if (runtime.empty()) continue;
        t += "      runtime permissions:\n";
        for (const Permission* p : runtime) {
            const bool g = contains(u.granted, p->name);
            t += "        " + p->name + ": granted=" + (g ? "true" : "false");
            // Restricted permissions carry the installer-exempt flag; all others carry the
            // user-sensitive flags.
            t += p->restricted ? ", flags=[ RESTRICTION_INSTALLER_EXEMPT ]\n"
                               : ", flags=[ USER_SENSITIVE_WHEN_GRANTED|USER_SENSITIVE_WHEN_DENIED ]\n";
        }
    }
    t += "\n";
    t += "Dexopt state:\n";
    t += "  [" + id + "]\n";
    t += "    path: " + codeDir + "/base.apk\n";
    t += "      arm64: [status=speed-profile] [reason=install]\n";
    return t;
}

std::string dumpsysUnknownPackage(const std::string& id) {
    return "\nDexopt state:\n  Unable to find package: " + id + "\n";
}

}  // namespace sim
