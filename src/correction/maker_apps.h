#pragma once
// Package ids of the maker's apps and of Li Auto's apps that the pass looks for.

namespace vlm {

inline constexpr const char* kStoreApp = "com.velmora.bazaro";
inline constexpr const char* kSupportApp = "com.velmora.liauto.drivenix";
inline constexpr const char* kMakerLauncher = "com.velmora.vlmlauncher";
inline constexpr const char* kTestDriveApp = "com.lixiang.car.testdrive";
inline constexpr const char* kStockLauncher = "com.lixiang.psglauncher";
inline constexpr const char* kStockLauncherRestyled = "com.lixiang.newlauncher";

}  // namespace vlm
