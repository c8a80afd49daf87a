#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs the console's main job.
#
# With an all-users settings file (or ALLUSERSPROFILE set) it runs the console with the arguments given.
# With neither it runs the demo: the simulated CT server on a free port of 127.0.0.1 with the demo
# scenario and a demo profile naming that port in a temporary folder. With a display the console window
# opens on that profile and the operator logs in through its login dialog with the name and password
# printed here; without one the console core runs headless with the text form of the UI port (log in,
# logon download, log out) and gets the password on its standard input. The demo's password is made
# afresh for each run and reaches the server through a pipe, never on a command line and never in a file.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset release >/dev/null
# The log collector too: the console starts it from its own folder (Collect Logs).
cmake --build --preset release --target tesmara Gathrel ctsim ctsimctl
# Without a display the console runs on the offscreen platform.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}; fi
tesmara=./build/release/bin/tesmara

config_dirs=${XDG_CONFIG_DIRS:-/etc/xdg}
all_users_file=${config_dirs%%:*}/Quorvel/Tesmara/Qel.config
if [[ -n "${ALLUSERSPROFILE:-}" || -f "$all_users_file" ]]; then
  exec "$tesmara" "$@"
fi

echo "No all-users settings file ($all_users_file) and ALLUSERSPROFILE not set: running the demo."
demo=$(mktemp -d "${TMPDIR:-/tmp}/tesmara-demo.XXXXXX")
chmod 700 "$demo"
# The console's trace logs go to a folder that outlives the demo's temporary one, so the log file the
# console names when it ends is still there afterwards.
logs=$PWD/build/release/demo-logs
mkdir -p "$logs"
sim_pid=
finish() {
  local status=$?
  if [[ -n "$sim_pid" ]]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  if ((status == 0)); then
    rm -rf "$demo"
    echo "The demo's temporary folder (its settings and the simulated server's log) is removed; the console's trace logs stay in $logs"
  else
    echo "The demo failed; its settings and the simulated server's log are in $demo, the console's trace logs in $logs" >&2
  fi
}
trap finish EXIT

# A fresh password for this run, put into the scenario by the shell itself. The server reads the scenario
# from a pipe: the password is in no file, so the folder kept after a failed run does not hold it.
password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
scenario=$(<tools/ctsim/scenarios/demo.json)
scenario=${scenario//\"password\": \"Demo-1\"/\"password\": \"$password\"}
# The piped scenario has no folder of its own: the directory it includes is named by its full path.
scenario=${scenario//\"file\": \"directory.json\"/\"file\": \"$PWD/tools/ctsim/scenarios/directory.json\"}

# The server says "listening <name> <port>" for each listener and "control <path>" for its control
# socket once it runs; its later lines go to a log file.
mkfifo "$demo/ctsim.out"
./build/release/tools/ctsim/ctsim --scenario <(printf '%s\n' "$scenario") --port 0 >"$demo/ctsim.out" &
sim_pid=$!
exec {sim_out}<"$demo/ctsim.out"
port=
control=
while read -r -u "$sim_out" word name number; do
  if [[ "$word" == listening && -z "$port" ]]; then
    port=$number
    listener=$name
  elif [[ "$word" == control ]]; then
    control=$name
    break
  fi
done
if [[ -z "$port" || -z "$control" ]]; then
  echo "The simulated CT server did not start." >&2
  exit 1
fi
cat <&"$sim_out" >"$demo/ctsim.log" &
echo "Simulated CT server: 127.0.0.1 port $port (listener \"$listener\" of tools/ctsim/scenarios/demo.json)"
echo "Callers arrive by themselves; to bring one in by hand, from another terminal:"
echo "  ./build/release/tools/ctsimctl/ctsimctl call Sales 01632960850 \"Ada Lovelace\""
echo "(ctsimctl calls lists the calls; the control socket is $control)"

# The demo profile: the server in the all-users file, the operator, extension and line in the user's.
mkdir -p "$demo/allusers/Quorvel/Tesmara" "$demo/user/Quorvel/Tesmara"
cat >"$demo/allusers/Quorvel/Tesmara/Qel.config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Fenmoor>
  <Operator>
    <Defaults ServerName="127.0.0.1" ServerPortNo.="$port" DataIntegrityCheck="false" HandShakeProcessing="true"/>
    <RuntimeLogging LoggingFilePath="$logs/"/>
  </Operator>
</Fenmoor>
EOF
cat >"$demo/user/Quorvel/Tesmara/Qel_Startup.config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Fenmoor>
  <Operator>
    <Preferences LastConnectedServer="127.0.0.1" UserName="operator1" UserExt="2001"
                 UseExistingLoginDeviceDetails="true" DeviceMACAddress="SEP001122334455" DeviceLineNumber="1"/>
  </Operator>
</Fenmoor>
EOF

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  echo "The console window opens: log in as operator1 with the password $password (made for this run)."
  ALLUSERSPROFILE="$demo/allusers" APPDATA="$demo/user" "$tesmara" "$@"
else
  printf '%s\n' "$password" |
    ALLUSERSPROFILE="$demo/allusers" APPDATA="$demo/user" "$tesmara" --console-core "$@"
fi
