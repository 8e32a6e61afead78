#!/usr/bin/env bash
# `make dist`: writes into dist/ the Windows zip (packager.exe, packtool.exe,
# the docs as HTML, a readme), the Debian package of packtool and
# SHA256SUMS of both. The set-up has run (make dist runs it first).
#
# What goes where in each package is said once, by the install components of
# release/CMakeLists.txt; this script installs them into folders of their
# own and turns those into the packages: the .deb with dpkg's own tools
# (dpkg-shlibdeps for the dependencies, dpkg-gencontrol for the control
# file, dpkg-deb for the archive), the zip with zip.
#
# Every time stamp is SOURCE_DATE_EPOCH (the last commit's time unless the
# caller sets it), every file mode and the order of every archive are fixed,
# so the same commit gives the same bytes in any folder
# (scripts/check-reproducible.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C TZ=UTC

# The Windows programs the zip carries and the dist tree embeds.
cmake --preset windows >/dev/null
cmake --build --preset windows -j 2 --target base-six base-nine midi midi-wav midi-mp3 packtool packager

# Debian's hardening flags for the packtool it ships; the file-path ones are
# left out since the build maps its folders away itself.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath"
cmake --preset dist \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build --preset dist -j 2

tree=build/dist
# dist_name, dist_version, dist_zip_folder, dist_zip, dist_deb, dist_epoch,
# dist_debian, dist_changelog
source "$tree/release/dist-info.sh"
export SOURCE_DATE_EPOCH=$dist_epoch
stage=$tree/stage
rm -rf "$stage" dist
mkdir -p "$stage" dist

# Modes and times of a staged tree as every build gives them, whatever the
# umask or the clock.
settle() {
  chmod -R u+rwX,go=rX "$1"
  find "$1" -exec touch --no-dereference --date="@$dist_epoch" {} +
}

# --- the Windows zip: one folder, so that unzipping scatters nothing.
cmake --install "$tree" --component windows --prefix "$stage/zip/$dist_zip_folder" >/dev/null
settle "$stage/zip"
# -X: no owner or extra time fields; -D: no folder entries; the names sorted.
(cd "$stage/zip" && find "$dist_zip_folder" -type f | sort | zip -X -D -9 -q "$OLDPWD/dist/$dist_zip" -@)

# --- the Debian package.
work=$stage/deb
root=$work/root
DESTDIR=$root cmake --install "$tree" --component deb --prefix /usr --strip >/dev/null
# As Debian's own packages are stripped: the compilers' names go too.
objcopy --remove-section=.comment "$root/usr/bin/$dist_name"
mkdir -p "$work/debian" "$root/DEBIAN"
cp "$dist_debian/control" "$work/debian/control"
cp "$dist_changelog" "$work/debian/changelog"
(
  cd "$work"
  dpkg-shlibdeps -Tdebian/substvars root/usr/bin/"$dist_name" 2>&1 | sed 's/^/dist: /' >&2
  dpkg-gencontrol -p"$dist_name" -Proot -fdebian/files
)
(cd "$root" && find usr -type f | sort | xargs md5sum >DEBIAN/md5sums)
settle "$root"
chmod 0755 "$root/usr/bin/$dist_name"
dpkg-deb --root-owner-group -Zxz --build "$root" "dist/$dist_deb" >/dev/null

(cd dist && sha256sum "$dist_zip" "$dist_deb" >SHA256SUMS)
for file in "$dist_zip" "$dist_deb" SHA256SUMS; do
  printf 'dist: wrote dist/%s (%s bytes)\n' "$file" "$(stat -c %s "dist/$file")"
done
