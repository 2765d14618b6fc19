"""Rewrites one invoke answer in place with the system's paths replaced by names, so two systems' answers compare.

normalise_answer.py FILE linux|windows HOME GAME_FOLDER
Linux's data folders are HOME/config, HOME/data, HOME/pictures; Windows' are HOME\\AppData\\Roaming, ...\\Local and
HOME\\Pictures. Backslashes become slashes. A ping's round trip in milliseconds is a measure of the moment, not an
answer: it becomes <ms>.
"""
import json
import sys

path, system, home, game = sys.argv[1:5]
if system == "linux":
    roots = [(home + "/config", "<roaming>"), (home + "/data", "<local>"), (home + "/pictures", "<pictures>"),
             (game, "<game>")]
else:
    roots = [(home + "\\AppData\\Roaming", "<roaming>"), (home + "\\AppData\\Local", "<local>"),
             (home + "\\Pictures", "<pictures>"), (game, "<game>")]


def normalised(value):
    if isinstance(value, str):
        for root, name in roots:
            value = value.replace(root, name)
        return value.replace("\\", "/")
    if isinstance(value, list):
        return [normalised(item) for item in value]
    if isinstance(value, dict):
        return {key: "<ms>" if key in ("direct", "proxy") and type(item) is int else normalised(item)
                for key, item in value.items()}
    return value


lines = open(path, encoding="utf-8", errors="replace").read().splitlines()
out = []
for line in lines:
    try:
        out.append(json.dumps(normalised(json.loads(line)), ensure_ascii=False, sort_keys=False))
    except ValueError:
        out.append(normalised(line))
open(path, "w", encoding="utf-8").write("\n".join(out) + "\n")
