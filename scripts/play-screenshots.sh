#!/bin/sh
# Pictures of playing a level and of the lists under a virtual display, for looking at them by eye:
#   scripts/play-screenshots.sh [BUILD_DIR] [OUT_DIR]
# Each picture is one run of the game on a data folder of its own, driven by a script of touches; a
# player's progress comes from playing (levels won with their stored solutions), never from writing
# the store. The community lists come from a level service on loopback to which other players (curl,
# with identities of their own) published creations.
#   hud            level 9 in play, two planets launched: name, launches against par, restart
#   hint           level 6 after three planets fell into a black hole: the solver's ghost pull
#   hint-landscape level 13 at 960x540, the same after three lost planets
#   hint-offer     level 14 (moons) after three lost planets: the bulb offers the hint
#   hint-hold      level 14 after the bulb: started again, the universe holds, the ghost shows
#   end            level 6 won with one planet lost first: name, launches 2 against par 1
#   end-par        level 6 won at once on a later run: on par, the best kept from the run before
#   levels         the drawer's levels after winning levels 1 and 2: stars, the next level, locks
#   locked         a tap on a locked level: what opens it
#   community      the drawer's popular creations: pictures, titles and authors from the service
#   community-new  the newest creations
set -eu
BUILD=${1:-build/dev}
OUT=${2:-screenshots/play}
GAME="$BUILD/app/tessaly"
SERVER="$BUILD/server/tessaly-server"
SOLUTIONS=assets/Text/Solutions
mkdir -p "$OUT"
WORK=$(mktemp -d)
SERVER_PID=
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# The stored solution of level $1 with its times moved on by $2 seconds.
solution_at() {
  awk -v t="$2" '!/^#/ && NF { $1 = sprintf("%.2f", $1 + t); print }' "$SOLUTIONS/level-$1.txt"
}
# When the stored solution of level $1 wins, counted from its start: its header says.
completes() { sed -n 's/^# complete at \([0-9.]*\) s.*/\1/p' "$SOLUTIONS/level-$1.txt"; }
# $1 + $2.
plus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a + b }'; }
# A tap at $2 $3 at time $1.
tap() { awk -v t="$1" -v x="$2" -v y="$3" 'BEGIN { printf "%.2f down 0 %s %s\n%.2f up 0\n", t, x, y, t + 0.05 }'; }

# A returning player who won levels 1 and 2 by playing them: START, the solution, NEXT, NEXT LEVEL,
# then the same for level 2.
PLAYED="$WORK/played"
mkdir -p "$PLAYED"
# NEXT waits for the win, NEXT LEVEL for the end dialog; START of level 2 is a tap beside its intro.
NEXT1=$(plus "$(completes 01)" 2.5)
START2=$(plus "$NEXT1" 7.0)
NEXT2=$(plus "$START2" "$(plus "$(completes 02)" 2.5)")
{
  tap 1.00 440 547; solution_at 01 1.05; tap "$NEXT1" 490 936; tap "$(plus "$NEXT1" 2.5)" 150 808
  tap "$START2" 270 100; solution_at 02 "$(plus "$START2" 0.05)"; tap "$NEXT2" 490 936
} >"$WORK/played.txt"
FRAMES=$(awk -v t="$NEXT2" 'BEGIN { printf "%d", (t + 2) * 60 }')
"$GAME" --headless --data-dir "$PLAYED" --frames "$FRAMES" --fixed-step --script "$WORK/played.txt" >"$WORK/played.log" 2>&1
if [ "$(grep -c "Logged custom event: level.end" "$WORK/played.log")" -ne 2 ]; then
  echo "levels 1 and 2 were not won by their stored solutions:"; tail -5 "$WORK/played.log"; exit 1
fi

# run NAME WxH FRAMES DATA SCRIPT [FLAGS...]: DATA is "new" or a folder to start from.
run() {
  name=$1 size=$2 frames=$3 from=$4 script=$5
  shift 5
  data="$WORK/$name"
  if [ "$from" = new ]; then mkdir -p "$data"; else cp -r "$from" "$data"; fi
  printf '%s\n' "$script" | sort -n -s -k1,1 >"$WORK/$name.txt"
  xvfb-run -a -s "-screen 0 1280x1280x24" "$GAME" --data-dir "$data" --window "$size" --frames "$frames" --fixed-step \
    --script "$WORK/$name.txt" --screenshot "$OUT/$name.png" "$@" >"$WORK/$name.log" 2>&1 || {
    echo "$name failed:"; tail -5 "$WORK/$name.log"; return 1; }
  echo "$OUT/$name.png"
}

# Three planets let go beside a black hole at $1 $2, from time $3, 1.5 s apart: they fall in.
lose3() { tap "$3" "$1" "$2"; tap "$(echo "$3 + 1.5" | bc)" "$1" "$2"; tap "$(echo "$3 + 3.0" | bc)" "$1" "$2"; }

run hud 540x960 240 new "$(printf '1.00 down 0 100 850\n1.10 move 0 110 875\n1.30 move 0 120 900\n1.40 up 0\n2.00 down 0 440 850\n2.10 move 0 430 875\n2.30 move 0 420 900\n2.40 up 0')" --level 9 --play
# Level 2's right-hand hole is at 389 480: 28 px above it a planet falls straight in.
run hint 540x960 448 new "$(lose3 389 452 1.0)" --level 6 --play
# Level 13 in landscape: its hole is at 642 270.
run hint-landscape 960x540 470 new "$(lose3 642 242 1.0)" --level 13 --play
# Level 14's lower hole is at 270 620 in portrait.
run hint-offer 540x960 420 new "$(lose3 270 592 1.0)" --level 14 --play
run hint-hold 540x960 600 new "$(lose3 270 592 1.0; tap 7.50 401 916)" --level 14 --play
END=$(plus "$(completes 06)" 5.0)
run end 540x960 "$(awk -v t="$END" 'BEGIN { printf "%d", (t + 2.0) * 60 }')" new \
  "$(tap 1.0 389 452; solution_at 06 3.0; tap "$END" 490 936)" --level 6 --play
END=$(plus "$(completes 06)" 3.0)
run end-par 540x960 "$(awk -v t="$END" 'BEGIN { printf "%d", (t + 2.0) * 60 }')" "$WORK/end" \
  "$(solution_at 06 1.0; tap "$END" 490 936)" --level 6 --play
run levels 540x960 100 "$PLAYED" "$(tap 0.50 40 40)"
run locked 540x960 110 "$PLAYED" "$(tap 0.50 40 40; tap 1.40 288 198)"

# Other players' creations on a level service of this run: built-in levels retitled as theirs.
"$SERVER" --port 0 --port-file "$WORK/port" --db "$WORK/service.db" --flag-threshold 3 >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
for _ in $(seq 50); do [ -s "$WORK/port" ] && break; sleep 0.1; done
PORT=$(cat "$WORK/port")
URL="http://127.0.0.1:$PORT"
python3 - "$URL" <<'EOF'
import json, sys, urllib.request, uuid
url = sys.argv[1]
def post(path, body=None, token=None):
    req = urllib.request.Request(url + path, data=json.dumps(body).encode() if body is not None else b"", method="POST")
    req.add_header("Content-Type", "application/json")
    if token:
        req.add_header("Authorization", "Bearer " + token)
    return json.loads(urllib.request.urlopen(req).read() or b"{}")
levels = json.load(open("assets/Text/Levels.json"))["levels"]
creations = [(14, "Moon slingshot", "Marta", 1), (22, "Wandering rock garden", "kofi", 1), (29, "Grand tour of the four", "Ines", 1),
             (7, "Figure eight", "Sam", 2), (27, "Pinball wizard in a very small universe", "Lukas", 1), (30, "Crossfire", "Ana", 2)]
players = {}
for n, title, author, kind in creations:
    who = players.setdefault(author, post("/identity"))
    level = dict(levels[n - 1])
    level.update(id=str(uuid.uuid4()), title=title, username=author, visibility=2, creationType=kind, description="")
    post("/prod/levels", {"creationData": level, "userId": who["identityId"], "timestamp": 0}, who["token"])
    for fan in list(players.values())[: len(title) % 3]:
        post("/prod/levels/favorite/%s/%s" % (fan["identityId"], level["id"]), None, fan["token"])
EOF
# The drawer, its Public tab (popular first), then the New tab.
run community 540x960 160 "$PLAYED" "$(tap 0.50 40 40; tap 1.20 176 122)" --server "$URL"
run community-new 540x960 200 "$PLAYED" "$(tap 0.50 40 40; tap 1.20 176 122; tap 2.00 176 172)" --server "$URL"
