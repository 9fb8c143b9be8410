# shellcheck shell=bash
# shellcheck disable=SC2154 # $src and $stamp are the sourcing script's
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's source packages, for the scripts that build libraries from them
# (the Windows libraries, the portable Linux folder's FFmpeg). Sourced; every
# function works in the folder "$src".

# apt-get source needs a deb-src entry for the suites the machine installs from.
enable_deb_src() {
  apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$' && return 0
  local debsrc=/etc/apt/sources.list.d/tessaroon-deb-src.sources
  if [ "$(id -u)" -ne 0 ]; then
    echo "Debian's source packages are not reachable: add a deb-src entry (as root) and run this again." >&2
    return 1
  fi
  sed -n 's/^Types: deb$/Types: deb-src/p; /^URIs:/p; /^Suites:/p; /^Components:/p; /^Signed-By:/p; /^$/p' \
    /etc/apt/sources.list.d/debian.sources > "$debsrc"
  apt-get update
}

# Each file of a source package, by the addresses apt gives for it. The mirror
# may lack a detached signature or Debian's own packaging files; neither is
# needed to build the upstream source, whose tarball is checked below.
fetch_source() {
  apt-get source --print-uris "$1" | sed -n "s/^'\([^']*\)' \([^ ]*\) .*/\1 \2/p" |
    while read -r uri name; do
      [ -f "$src/$name" ] && continue
      if ! /usr/lib/apt/apt-helper download-file "$uri" "$src/$name"; then
        case "$name" in
          *.asc | *.debian.tar.*) echo "No $name on the mirror; going on without it." ;;
          *) return 1 ;;
        esac
      fi
    done
}

# Unpacks each source package fetched into "$src" once, into a folder named
# after the package: with Debian's patches where the mirror had them all, else
# the upstream tarball alone, once its checksum matches the one the .dsc names.
unpack_sources() {
  local dsc name orig
  for dsc in "$src"/*.dsc; do
    [ -f "$dsc" ] || continue
    name=$(sed -n 's/^Source: //p' "$dsc")
    [ -d "$src/$name" ] && continue
    if ! dpkg-source --no-check -x "$dsc" "$src/$name"; then
      rm -rf "${src:?}/$name"
      orig=$(sed -n '/^Checksums-Sha256:/,/^[^ ]/s/^ \([0-9a-f]\{64\}\) [0-9]* \(.*\.orig\.tar\.[a-z0-9]*\)$/\1 \2/p' "$dsc" | head -n 1)
      (cd "$src" && echo "$orig" | sha256sum -c -)
      mkdir -p "$src/$name"
      tar -xf "$src/${orig#* }" -C "$src/$name" --strip-components=1
    fi
  done
}

# A package's version: from its source where it was built here, else from
# the stamp file "$stamp" it came with.
version_of() {
  local v
  v=$(sed -n 's/^Version: //p' "$src"/"$1"_*.dsc 2>/dev/null | head -n 1)
  [ -n "$v" ] || v=$(sed -n "s/^$1 //p" "$stamp" 2>/dev/null | head -n 1)
  echo "${v:-unknown}"
}

# FFmpeg's libraries for reading songs: only the containers, decoders and
# parsers of the formats a song comes in, and the resampler; no programs, no
# devices, filters or network, nothing found on the build machine by chance.
# shellcheck disable=SC2034,SC2054 # used by the scripts that source this; commas are FFmpeg's
ffmpeg_features=(--disable-programs --disable-doc --disable-autodetect --disable-network
  --disable-everything --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc
  --enable-swresample --enable-protocol=file
  --enable-demuxer=flac,ogg,wav,w64,aiff,mov,mp3,matroska,aac
  --enable-decoder=flac,vorbis,opus,aac,alac,mp3,mp3float,mp2,mp2float,pcm_s16le,pcm_s24le,pcm_s32le,pcm_f32le,pcm_f64le,pcm_s16be,pcm_s24be,pcm_s32be,pcm_f32be,pcm_u8,pcm_s8
  --enable-parser=flac,vorbis,opus,aac,mpegaudio)
