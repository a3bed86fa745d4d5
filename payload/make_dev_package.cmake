# Makes the development stand-in for the support app's package:
#   cmake -DOUT=<file.apk> -DSTAGE=<folder> -P make_dev_package.cmake
# A valid zip with a placeholder manifest and one stored filler asset. The filler makes the
# package longer than one period of the scrambling key (262,144 bytes), so the key's
# wrap-around and multi-block transfers are exercised by every build.
cmake_minimum_required(VERSION 3.25)
find_program(ZIP zip REQUIRED)

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/assets)
file(WRITE ${STAGE}/AndroidManifest.xml
"<?xml version=\"1.0\" encoding=\"utf-8\"?>
<!-- Development placeholder: not an installable package. A release build is given the
     maker's real package of com.velmora.liauto.drivenix. -->
<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\"
    package=\"com.velmora.liauto.drivenix\"
    android:versionCode=\"130\"
    android:versionName=\"1.30\" />
")

# About 700 KB of numbered lines: fixed content, no two key periods alike.
file(WRITE ${STAGE}/assets/filler.txt "")
foreach(block RANGE 0 39)
  set(lines "")
  foreach(i RANGE 1 1000)
    math(EXPR n "${block} * 1000 + ${i}")
    string(APPEND lines "filler line ${n}\n")
  endforeach()
  file(APPEND ${STAGE}/assets/filler.txt "${lines}")
endforeach()

foreach(f AndroidManifest.xml assets/filler.txt)
  execute_process(COMMAND touch -d "2020-01-01 00:00:00 UTC" ${STAGE}/${f})
endforeach()

file(REMOVE ${OUT}.tmp)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -q -X -9 ${OUT}.tmp AndroidManifest.xml
                WORKING_DIRECTORY ${STAGE} COMMAND_ERROR_IS_FATAL ANY)
# Stored, as Android keeps uncompressed assets.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -q -X -0 ${OUT}.tmp assets/filler.txt
                WORKING_DIRECTORY ${STAGE} COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${OUT}.tmp ${OUT})
