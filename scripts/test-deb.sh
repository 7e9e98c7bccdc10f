#!/usr/bin/env bash
# Installs the Debian package with apt as a user would, tries the installed
# programs, and removes the package again. It changes the machine, so it runs
# only as root on a throw-away machine: where CI is set (.ci/run sets it).
# Usage: test-deb.sh skylumen_<version>_<arch>.deb
set -euo pipefail
deb=$(realpath "$1")

case "${CI:-}" in
  "" | 0 | false) echo "test-deb: skipped: not a throw-away machine (CI is not set)"; exit 0 ;;
esac
if [ "$(id -u)" -ne 0 ]; then
  echo "test-deb: skipped: installing a package needs root"
  exit 0
fi
if dpkg-query -W -f='${Status}' skylumen 2>/dev/null | grep -q "install ok installed"; then
  echo "test-deb: skipped: a skylumen package is installed already and is left as it is"
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-remove "$deb" </dev/null
trap 'apt-get purge -y -qq skylumen </dev/null >/dev/null' EXIT

failures=0
fail() { echo "test-deb: FAIL: $*"; failures=$((failures + 1)); }
scratch=$(mktemp -d)

for program in Skylumen Skylumen64 skylumen-cli; do
  [ "$(command -v $program)" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
done
skylumen-cli info /usr/share/skylumen/Skylumen_starter.jpg >"$scratch/info.txt" 2>&1 ||
  fail "skylumen-cli info: $(cat "$scratch/info.txt")"
grep -q '^projection: Sphere' "$scratch/info.txt" || fail "skylumen-cli info: $(cat "$scratch/info.txt")"
skylumen-cli render /usr/share/skylumen/Skylumen_starter.jpg -o "$scratch/view.jpg" 2>/dev/null ||
  fail "skylumen-cli render"

# The thumbnailer as a file manager runs it: the installed entry's Exec line
# with %i, %o and %s filled in. The starter panorama gives a 4:3 view.
entry=/usr/share/thumbnailers/skylumen.thumbnailer
exec_line=$(sed -n 's/^Exec=//p' "$entry" 2>/dev/null)
if [ -z "$exec_line" ]; then
  fail "no Exec line in $entry"
else
  read -r -a words <<<"$exec_line"
  for i in "${!words[@]}"; do
    case "${words[$i]}" in
      %i) words[$i]=/usr/share/skylumen/Skylumen_starter.jpg ;;
      %o) words[$i]=$scratch/thumb.png ;;
      %s) words[$i]=256 ;;
    esac
  done
  "${words[@]}" 2>"$scratch/thumb.txt" || fail "the thumbnailer: $(cat "$scratch/thumb.txt")"
  size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$scratch/thumb.png" 2>/dev/null)
  [ "$size" = "256x192" ] || fail "the thumbnailer made a ${size:-missing} thumbnail, not 256x192"
fi

# The launcher starts the installed viewer. This script takes in orphaned
# processes, so the viewer the launcher leaves behind is its child: it must
# still be running after a few seconds or have ended well; this script ends
# it by its process id.
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch HOME=$scratch python3 - <<'PY' || fail "the launcher and the viewer"
import ctypes, os, subprocess, sys, time
ctypes.CDLL(None).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
# The viewer keeps the launcher's output open while it runs, so the output
# goes to a file, not to a pipe that would stay open as long as the viewer.
with open(os.path.join(os.environ["HOME"], "launcher.txt"), "w+") as out:
    run = subprocess.run(["Skylumen", "-diag", "/usr/share/skylumen/Skylumen_startmini.jpg"],
                         stdout=out, stderr=subprocess.STDOUT, timeout=30)
    out.seek(0)
    text = out.read()
print(text, end="")
if run.returncode != 0 or "About to start: '/usr/bin/Skylumen64'" not in text:
    sys.exit("launcher ended with %d" % run.returncode)
def viewers():
    me = str(os.getpid())
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            stat = open("/proc/%s/stat" % pid).read()
        except OSError:
            continue
        if stat.rsplit(")", 1)[1].split()[1] == me:
            yield int(pid)
deadline = time.time() + 5
status = None
while time.time() < deadline and status is None:
    pid, code = os.waitpid(-1, os.WNOHANG)
    if pid:
        status = code
    time.sleep(0.1)
for pid in viewers():
    os.kill(pid, 15)
    os.waitpid(pid, 0)
    print("test-deb: the viewer was still running after 5 s and was ended")
if status is not None and status != 0:
    sys.exit("the viewer ended with status %d" % status)
PY
[ ! -e /usr/bin/Skylumen.ini ] && [ ! -e /usr/bin/Skylumen-log.txt ] ||
  fail "the installed viewer wrote into /usr/bin"

rm -rf "$scratch"
if [ "$failures" -ne 0 ]; then
  echo "test-deb: $failures failures"
  exit 1
fi
echo "test-deb: $(basename "$deb") installs, and its Skylumen, skylumen-cli and thumbnailer work"
