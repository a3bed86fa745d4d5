#!/usr/bin/env bash
# Packs Debian's adb and aapt into the Linux tool bundle:
#   make_linux_bundle.sh <adb> <aapt> <out.zip> <staging folder>
# The zip holds "adb", "aapt" and then, by name, every shared library the two load that a
# Debian machine without the adb/aapt packages would lack. Each file looks for its libraries
# in its own folder first ($ORIGIN), so the extracted tools use only what sits beside them.
set -euo pipefail

adb=$1 aapt=$2 out=$3 stage=$4

# Libraries every Debian system has (the C and C++ runtimes, zlib, udev); they are taken
# from the host. Everything else the tools load is carried.
base_re='^(linux-vdso\.so\.1|ld-linux-x86-64\.so\.2|libc\.so\.6|libm\.so\.6|libpthread\.so\.0|libdl\.so\.2|librt\.so\.1|libstdc\+\+\.so\.6|libgcc_s\.so\.1|libz\.so\.1|libudev\.so\.1)$'

rm -rf "$stage"
mkdir -p "$stage"

# ldd gives the whole load closure with each library resolved, as "name => path (addr)".
libs=$(ldd "$adb" "$aapt" | awk '$2 == "=>" { print $1 " " $3 }' | sort -u)
names=()
while read -r name path; do
  [ -n "$name" ] || continue
  [[ $name =~ $base_re ]] && continue
  if [ ! -f "$path" ]; then
    echo "make_linux_bundle: $name is not resolved ($path)" >&2
    exit 1
  fi
  cp -L "$path" "$stage/$name"
  names+=("$name")
done <<<"$libs"

cp -L "$adb" "$stage/adb"
cp -L "$aapt" "$stage/aapt"

order=(adb aapt "${names[@]}")
for f in "${order[@]}"; do
  chmod 0755 "$stage/$f"
  patchelf --set-rpath '$ORIGIN' "$stage/$f"
  # A fixed time stamp keeps the archive the same from one build to the next.
  touch -d '2020-01-01 00:00:00 UTC' "$stage/$f"
done

rm -f "$out.tmp"
# -X: no extra attributes, -D: no folder entries, -j: plain names; Deflate at level 9.
(cd "$stage" && TZ=UTC zip -q -X -D -j -9 -Z deflate "$out.tmp" "${order[@]}")
mv -f "$out.tmp" "$out"
