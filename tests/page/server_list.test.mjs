// The server list's keys, under node: where each key moves the focus among the options.
import assert from "node:assert/strict";
import { test } from "node:test";
import { listKeyTarget } from "../../ui/dock_model.js";

test("arrows step and stop at the ends, Home and End jump, other keys do not move", () => {
  const cases = [
    // key, focused index (-1: no option focused), option count, answer
    ["ArrowDown", 0, 3, 1],
    ["ArrowDown", 2, 3, 2],
    ["ArrowDown", -1, 3, 0],
    ["ArrowUp", 2, 3, 1],
    ["ArrowUp", 0, 3, 0],
    ["ArrowUp", -1, 3, 2],
    ["Home", 2, 3, 0],
    ["End", 0, 3, 2],
    ["ArrowDown", -1, 0, null],
    ["Enter", 1, 3, null],
    ["Tab", 1, 3, null],
    ["a", 1, 3, null],
  ];
  for (const [key, index, count, expected] of cases) {
    assert.equal(listKeyTarget(key, index, count), expected, `${key} from ${index} of ${count}`);
  }
});
