#!/usr/bin/env bash
# Takes pictures of Merrowind for the documentation: runs the program on a virtual
# X server against a demonstration database and saves PNG files into screenshots/:
#   logon.png  the logon window, as the program shows it at start-up;
#   main.png   the main window, after logging on as JSMITH;
#   menu.png   his Process menu;
#   helpmenu.png, about.png  the Help menu, and Help > About Merrowind;
#   notifygroup.png  the window choosing the group for the notices;
#   importform.png   the import window of File > Import > All Data, before a run;
#   importresult.png  what the import of the demonstration export file told when it
#                    ended, and main-imported.png the main window's counts after it;
#   reportpreview.png  the preview of Reports > RIF, its first page;
#   jobreq-jsmith.png  Requisition > Job Data as JSMITH, his own group chosen and the
#                    list restricted to it;
#   jobreq-mlopez.png  Requisition > Job Data in another run as MLOPEZ, who may see
#                    only her own groups;
#   newapps.png      Applicants > New as JSMITH: the unreviewed applications of his group;
#   reviewnew.png    Applicants > Review New as JSMITH, the first application's document
#                    beside the list;
#   applicantform-jsmith.png  Applicants > Personal Data as JSMITH;
#   applicantform-insert.png  the same window after Insert, the new applicant unsaved;
#   applicantform-viewer.png  Applicants > Personal Data in a second run as VIEWER;
#   applist-coloured.png  Requisition > Applicants for APPLIST_REQ: the requisition's
#                    applications, coloured by their applicants' flags;
#   activity.png     the activity window: the applications of the first applicant of
#                    Applicants > Personal Data, opened with its Activity button
#                    (ACTIVITY_KEY); skipped, said so, when the window does not open;
#   movedialog.png   the move dialog: "Move/Delete Scanned Application" of the Move
#                    button of Applicants > Personal Data on the first applicant,
#                    scanned, logged on as ADMIN (the copy of the database is used);
#   purgeform.png    the purge window "Perge/Delete" of Process > Delete Old
#                    Requisitions, logged on as ADMIN, held at its web step by an
#                    FTP server that never answers (a copy of the database is used).
#   admsettings-admin.png  File > Administrator Settings in that run as ADMIN: the
#                    users and the first one's lists; the password fields empty;
#   security-admin.png, usersettings-admin.png, information-admin.png  File >
#                    Security, User Settings and Information in that run as ADMIN
#                    (his profile below profile 0: Security only shows);
#   generalsettings-01-admin.png ... generalsettings-12-admin.png  the twelve pages
#                    of File > General Settings in that run as ADMIN;
#   generalsettings-02-general.png, generalsettings-12-general.png  its General and
#                    Defaut Settings pages in a run as JSMITH, whose profile is given
#                    the general right only (on the copy of the database);
#   admsettings-supervisor.png, security-supervisor.png, usersettings-supervisor.png,
#   information-supervisor.png  the same four windows in a last run as SUPERVISOR
#                    (profile 0: he sees the users of profile 0 and changes profiles).
#
# Environment:
#   MERROWIND_BIN       the program (default build/bin/merrowind)
#   MERROWIND_DEMO_DIR  a database directory to use; without one (or when it holds no
#                       database) a demonstration database is made in a temporary
#                       directory and removed afterwards
#   SCREENSHOT_DIR      where the pictures go (default screenshots/)
#   SCREENSHOT_WAIT     seconds to wait for a window to appear (default 3)
#   ACTIVITY_KEY        the keys of the applicant window's Activity button (default alt+t)
#   APPLIST_REQ         the requisition of applist-coloured.png (default 000114, whose
#                       demonstration applicants carry all three flags)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
script="$root/scripts/$(basename "$0")"

# ---- inside the virtual X server: start, capture, log on, capture, stop
if [ "${1:-}" = "--inside" ]; then
  app_pid=""
  # shellcheck disable=SC2317  # called by the trap
  stop_app() {
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
      kill "$app_pid" 2>/dev/null || true
      sleep 0.5
      kill -9 "$app_pid" 2>/dev/null || true
    fi
    if [ -n "$app_pid" ]; then
      wait "$app_pid" 2>/dev/null || true
    fi
  }
  trap stop_app EXIT

  capture() {
    import -window root "png:$SHOT_DIR/$1"
    echo "saved $SHOT_DIR/$1"
  }
  # Fails when the program has ended (a refused start, a crash).
  still_running() {
    if ! kill -0 "$app_pid" 2>/dev/null; then
      echo "screenshots: the program ended early ($1); its output:" >&2
      cat "$WORK_DIR/program.log" >&2 || true
      exit 1
    fi
  }
  # Gives keyboard input to the window of that title, or failing that to whatever
  # window is in the middle of the screen (windows open centred; without a window
  # manager the keyboard follows the pointer).
  # Ends the program and starts it again (its output in <name>.log in the work
  # directory), then logs on as the user with the password (none when empty).
  relaunch() {
    local name="$1" user="$2" password="$3"
    stop_app
    app_pid=""
    "$APP" >"$WORK_DIR/$name.log" 2>&1 &
    app_pid=$!
    sleep "$WAIT"
    still_running "before the logon window ($name)"
    focus_window Logon
    xdotool type --delay 60 "$user"
    if [ -n "$password" ]; then
      xdotool key Tab
      xdotool type --delay 60 "$password"
    fi
    xdotool key Return
    sleep "$WAIT"
    still_running "after logging on as $user"
  }
  # File > General Settings, its pages pictured as generalsettings-NN-<who>.png for
  # the page numbers given (Ctrl+Tab turns the page), closed again with Escape.
  settings_pages() {
    local who="$1" page=1
    shift
    focus_window Merrowind
    xdotool key alt+f
    sleep 0.5
    xdotool key g
    sleep "$WAIT"
    still_running "after opening General Settings ($who)"
    focus_window "General settings"
    while [ "$page" -le 12 ]; do
      for wanted in "$@"; do
        if [ "$wanted" -eq "$page" ]; then
          capture "$(printf 'generalsettings-%02d-%s.png' "$page" "$who")"
        fi
      done
      xdotool key ctrl+Tab
      sleep 0.5
      page=$((page + 1))
    done
    xdotool key Escape
    sleep 0.5
  }
  # File > Administrator Settings, Security, User Settings and Information, each
  # pictured as <window>-<who>.png and closed again with Escape.
  file_windows() {
    local who="$1" key title name
    # "&Information" shares its key with "&Import": it is reached from the foot of the menu.
    for entry in "a:Administrator Settings:admsettings" "s:Security:security" \
      "u:User Settings:usersettings" "Up Up Return:File Information:information"; do
      key="${entry%%:*}"
      title="${entry#*:}"
      name="${title#*:}"
      title="${title%%:*}"
      focus_window Merrowind
      xdotool key alt+f
      sleep 0.5
      # shellcheck disable=SC2086  # the keys, one word each
      xdotool key $key
      sleep "$WAIT"
      still_running "after opening $title ($who)"
      focus_window "$title"
      capture "$name-$who.png"
      xdotool key Escape
      sleep 0.5
    done
  }
  focus_window() {
    local id
    id="$(timeout "$WAIT" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)"
    if [ -n "$id" ]; then
      eval "$(xdotool getwindowgeometry --shell "$id")"
      # shellcheck disable=SC2153  # X, Y, WIDTH and HEIGHT come from the eval above
      xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
      xdotool windowfocus --sync "$id" 2>/dev/null || true
    else
      echo "screenshots: no window titled \"$1\"; typing into the middle of the screen" >&2
      eval "$(xdotool getdisplaygeometry --shell)"
      xdotool mousemove $((WIDTH / 2)) $((HEIGHT / 2))
    fi
  }

  cd "$WORK_DIR"
  "$APP" >"$WORK_DIR/program.log" 2>&1 &
  app_pid=$!
  sleep "$WAIT"
  still_running "before the logon window"
  capture logon.png

  focus_window Logon
  xdotool type --delay 60 JSMITH
  xdotool key Tab
  xdotool type --delay 60 hr2026
  xdotool key Return
  sleep "$WAIT"
  still_running "after logging on"
  capture main.png

  # The Process menu as this user sees it: commands greyed by his rights.
  focus_window Merrowind
  xdotool key alt+p
  sleep 1
  capture menu.png
  xdotool key Escape

  # The Help menu, and its About box.
  focus_window Merrowind
  xdotool key alt+h
  sleep 1
  capture helpmenu.png
  xdotool key a
  sleep "$WAIT"
  capture about.png
  xdotool key Return
  sleep 0.5

  # The Import menu's notices to one group: the window that chooses it.
  xdotool key alt+f
  sleep 0.5
  xdotool key i
  sleep 0.5
  xdotool key n
  sleep "$WAIT"
  still_running "after opening Send Notification List To Group"
  capture notifygroup.png
  xdotool key Escape

  # The Import menu's All Data: the import window, waiting for Import.
  focus_window Merrowind
  xdotool key alt+f
  sleep 0.5
  xdotool key i
  sleep 0.5
  xdotool key a
  sleep "$WAIT"
  still_running "after opening Import All Data"
  focus_window "Import All Data"
  capture importform.png
  # Import runs the demonstration export; the window closes and tells the counts.
  xdotool key Return
  sleep "$WAIT"
  sleep "$WAIT"
  still_running "after the import"
  capture importresult.png
  xdotool key Return
  sleep 1
  capture main-imported.png

  # The Reports menu's RIF report, in its preview at the first page.
  focus_window Merrowind
  xdotool key alt+e
  sleep 0.5
  xdotool key i
  sleep "$WAIT"
  still_running "after opening the RIF report"
  focus_window "Merrowind RIF Report"
  capture reportpreview.png
  xdotool key Escape

  # Requisition > Applicants for a requisition whose applicants carry the veteran,
  # RIF and not-rehirable flags: the list coloured by them.
  focus_window Merrowind
  xdotool key alt+r
  sleep 0.5
  xdotool key a
  sleep "$WAIT"
  still_running "after opening Requisition > Applicants"
  focus_window "Applicant Activity"
  xdotool type --delay 60 "$APPLIST_REQ"
  xdotool key Return
  sleep "$WAIT"
  still_running "after choosing the requisition"
  if timeout "$WAIT" xdotool search --sync --onlyvisible --name "^Applicants For a Requisition\$" >/dev/null 2>&1; then
    focus_window "Applicants For a Requisition"
    capture applist-coloured.png
    xdotool key Escape
    sleep 0.5
  else
    echo "screenshots: the requisition's applicants did not open; applist-coloured.png not taken" >&2
  fi

  # Requisition > Job Data as JSMITH: his group chosen, the list restricted to it.
  focus_window Merrowind
  xdotool key alt+r
  sleep 0.5
  xdotool key j
  sleep "$WAIT"
  still_running "after opening Job Data"
  focus_window "Job Requisition"
  capture jobreq-jsmith.png
  xdotool key alt+c
  sleep 0.5
  # The review lists as JSMITH: New, then Review New with the document beside the list.
  focus_window Merrowind
  xdotool key alt+a
  sleep 0.5
  xdotool key n
  sleep "$WAIT"
  still_running "after opening Applicants > New"
  focus_window "New Applicants"
  capture newapps.png
  xdotool key Escape
  sleep 0.5
  focus_window Merrowind
  xdotool key alt+a
  sleep 0.5
  xdotool key r
  sleep "$WAIT"
  still_running "after opening Applicants > Review New"
  focus_window "Review New Applications"
  xdotool key Down
  sleep 1
  capture reviewnew.png
  xdotool key Escape
  sleep 0.5

  # Applicants > Personal Data as JSMITH, its Activity window for the applicant it
  # opens on, then after Insert (the new applicant is never saved: the program is
  # stopped with the window open).
  focus_window Merrowind
  xdotool key alt+a
  sleep 0.5
  xdotool key p
  sleep "$WAIT"
  still_running "after opening Personal Data"
  focus_window "Applicant Personal Data"
  capture applicantform-jsmith.png
  xdotool key "$ACTIVITY_KEY"
  sleep "$WAIT"
  still_running "after opening the activity window"
  if timeout "$WAIT" xdotool search --sync --onlyvisible --name "^Applicant Activity\$" >/dev/null 2>&1; then
    focus_window "Applicant Activity"
    capture activity.png
    xdotool key Escape
    sleep 0.5
  else
    echo "screenshots: the activity window did not open; activity.png not taken" >&2
  fi
  focus_window "Applicant Personal Data"
  xdotool key alt+i
  sleep 1
  capture applicantform-insert.png

  # The same window as VIEWER, who may look only, in a run of its own.
  relaunch viewer VIEWER view
  focus_window Merrowind
  xdotool key alt+a
  sleep 0.5
  xdotool key p
  sleep "$WAIT"
  still_running "after opening Personal Data (viewer)"
  focus_window "Applicant Personal Data"
  capture applicantform-viewer.png

  # Requisition > Job Data as MLOPEZ, restricted to her groups, in a run of its own.
  relaunch mlopez MLOPEZ hr2026
  focus_window Merrowind
  xdotool key alt+r
  sleep 0.5
  xdotool key j
  sleep "$WAIT"
  still_running "after opening Job Data (mlopez)"
  focus_window "Job Requisition"
  capture jobreq-mlopez.png

  # The purge window, in a second run of the program on the copy of the database
  # made for it: ADMIN deletes the old requisitions, and the web server's silence
  # keeps the window up at the step that removes a requisition's web pages.
  MERROWIND_DATABASE="$PURGE_DB" relaunch purge ADMIN admin

  # The File menu's own windows as ADMIN, each closed again with Escape.
  file_windows admin
  settings_pages admin 1 2 3 4 5 6 7 8 9 10 11 12

  # The move dialog: the Move button of the applicant window on its first applicant.
  focus_window Merrowind
  xdotool key alt+a
  sleep 0.5
  xdotool key p
  sleep "$WAIT"
  still_running "after opening Applicants > Personal Data"
  focus_window "Applicant Personal Data"
  xdotool key alt+m
  sleep "$WAIT"
  still_running "after pressing Move"
  if xdotool search --onlyvisible --name "^Move/Delete Scanned Application\$" >/dev/null 2>&1; then
    focus_window "Move/Delete Scanned Application"
    capture movedialog.png
    xdotool key Escape
    sleep 0.5
    xdotool key Return # the applicant window's notice that the move was cancelled
  else
    echo "screenshots: no move dialog after Applicants > Personal Data > Move; movedialog.png not taken" >&2
  fi
  focus_window "Applicant Personal Data"
  xdotool key Escape
  sleep 0.5

  focus_window Merrowind
  xdotool key alt+p
  sleep 0.5
  xdotool key d
  sleep 1
  xdotool key Return # Yes: Are You Sure You Want To Delete Old Requistions?
  sleep "$WAIT"
  still_running "after starting Delete Old Requisitions"
  capture purgeform.png

  # The File menu's own windows in a last run, as SUPERVISOR (no password).
  relaunch supervisor SUPERVISOR ""
  file_windows supervisor

  # General Settings with the general right only: JSMITH on the copy, whose profile
  # has it there.
  MERROWIND_DATABASE="$PURGE_DB" relaunch general JSMITH hr2026
  settings_pages general 2 12
  exit 0
fi

# ---- outside: tools, program, database, then the virtual X server
"$root/scripts/install-deps.sh" # Xvfb, xdotool and ImageMagick come with the rest

bin="${MERROWIND_BIN:-$root/build/bin/merrowind}"
case "$bin" in
  /*) ;;
  */*) bin="$(pwd)/$bin" ;;
  *) bin="$(command -v "$bin" || echo "$bin")" ;;
esac
if [ ! -x "$bin" ]; then
  echo "screenshots: no program at $bin; build it first (cmake --build build) or set MERROWIND_BIN" >&2
  exit 1
fi

shot_dir="${SCREENSHOT_DIR:-$root/screenshots}"
mkdir -p "$shot_dir"
shot_dir="$(cd "$shot_dir" && pwd)"

tmp="$(mktemp -d "${TMPDIR:-/tmp}/merrowind-shots.XXXXXX")"
# shellcheck disable=SC2317  # called by the trap
cleanup() { rm -rf "$tmp"; }
trap cleanup EXIT

demo="${MERROWIND_DEMO_DIR:-}"
if [ -z "$demo" ] || [ ! -f "$demo/merrowind.db" ]; then
  demo="${demo:-$tmp/demo}"
  echo "screenshots: making a demonstration database in $demo"
  # No display is needed for this, whatever kind of application object the program makes.
  QT_QPA_PLATFORM=offscreen "$bin" --create-database "$demo" --demo >"$tmp/create.log" 2>&1 || {
    cat "$tmp/create.log" >&2
    exit 1
  }
fi
demo="$(cd "$demo" && pwd)"

# The program runs in a working directory of its own, with the help file beside it
# so that the windows show their Help buttons.
work="$tmp/work"
mkdir -p "$work"
if [ -f "$root/docs/Merrowind.hlp" ]; then
  cp "$root/docs/Merrowind.hlp" "$work/"
fi

# The purge window's copy of the database: one requisition with web pages marked for
# deletion, and the FTP server a port that takes the connection and never answers
# (the program waits for its greeting up to the time-out).
mkdir -p "$tmp/purge"
sqlite3 "$demo/merrowind.db" ".backup '$tmp/purge/merrowind.db'"
silent_port="$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
/usr/bin/python3 -c 'import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen(8)
time.sleep(600)' "$silent_port" &
silent_pid=$!
# shellcheck disable=SC2317  # called by the trap
cleanup() {
  kill "$silent_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
sqlite3 "$tmp/purge/merrowind.db" "UPDATE settings SET FTPHost = '127.0.0.1', FTPPort = $silent_port, FTPTimeout = 120;
  UPDATE requisitions SET PurgeReq = 1 WHERE rid = (SELECT MIN(rid) FROM requisitions WHERE WebAddress <> '');
  UPDATE applicants SET Scanned = 1 WHERE ApplicantID = (SELECT MIN(ApplicantID) FROM applicants);
  UPDATE security_profiles SET CanChangeGeneral = 1 WHERE Security = 'HR Staff';"

export APP="$bin" WORK_DIR="$work" SHOT_DIR="$shot_dir" WAIT="${SCREENSHOT_WAIT:-3}"
export ACTIVITY_KEY="${ACTIVITY_KEY:-alt+t}"
export APPLIST_REQ="${APPLIST_REQ:-000114}"
export PURGE_DB="$tmp/purge"
export MERROWIND_DATABASE="$demo"
xvfb-run -a -s "-screen 0 1280x800x24" bash "$script" --inside
