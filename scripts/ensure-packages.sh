# Sourced by the project's scripts: ensure_packages PKG... installs the Debian
# packages that are missing (one apt-get update first), and does nothing when all
# are present. It prints one line saying what it installs and where apt's output
# goes (the file $TAVORNIK_INSTALL_LOG, or a log file under ${TMPDIR:-/tmp}), and
# the end of that log if the install fails. Without root, it uses sudo only where sudo needs no password; otherwise it
# says what is missing and the commands that install it, and fails.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = "install ok installed" ] ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1 || ! sudo -n true 2>/dev/null; then
      echo "Missing Debian packages: ${missing[*]}" >&2
      echo "Install them as root with: apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
      return 1
    fi
    sudo=(sudo -n)
  fi
  local log="${TAVORNIK_INSTALL_LOG:-${TMPDIR:-/tmp}/tavornik-install.log}"
  # What it comes to (the packages with what they depend on, and the download),
  # said before anything is installed.
  local size=""
  if "${sudo[@]}" apt-get update -q >"$log" 2>&1; then
    size=$(apt-get install --print-uris -qq --no-install-recommends "${missing[@]}" 2>/dev/null |
      awk '{ n++; s += $3 } END { if (n) printf "%d packages, %.0f MB to download", n, s / 1e6 }')
  fi
  echo "Installing ${missing[*]}${size:+ ($size)} (apt's output: $log)..." >&2
  if ! { DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
    "${missing[@]}"; } >>"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "Installing ${missing[*]} failed; the whole output is in $log" >&2
    return 1
  fi
}

# run_logged LOG COMMAND...: runs COMMAND with its output going to LOG; if it fails,
# shows the end of LOG and where it is, and fails.
run_logged() {
  local log="$1"
  shift
  if ! "$@" >>"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "Failed: $*; the whole output is in $log" >&2
    return 1
  fi
}
