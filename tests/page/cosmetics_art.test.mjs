// The built companion art: every catalog id has a 280 x 233 poster and a looping animation of that size.
import assert from "node:assert/strict";
import { readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { COSMETICS } from "../../ui/data.js";

const art = join(process.env.VELMORA_BUILD_DIR ?? "build", "ui", "assets", "cosmetics");

function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString("latin1"), "PNG");
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

// Walks the GIF's blocks and counts its images.
function gifInfo(bytes) {
  assert.equal(bytes.subarray(0, 6).toString("latin1"), "GIF89a");
  const width = bytes.readUInt16LE(6);
  const height = bytes.readUInt16LE(8);
  const skipSubBlocks = (at) => {
    while (bytes[at] !== 0) at += bytes[at] + 1;
    return at + 1;
  };
  let at = 13;
  if (bytes[10] & 0x80) at += 3 << ((bytes[10] & 7) + 1);
  let frames = 0;
  let loops = false;
  for (;;) {
    const introducer = bytes[at];
    if (introducer === 0x3b) break;
    if (introducer === 0x21) {
      if (bytes[at + 1] === 0xff && bytes.subarray(at + 3, at + 14).toString("latin1") === "NETSCAPE2.0") loops = true;
      at = skipSubBlocks(at + 2);
    } else if (introducer === 0x2c) {
      frames += 1;
      const packed = bytes[at + 9];
      at += 10;
      if (packed & 0x80) at += 3 << ((packed & 7) + 1);
      at = skipSubBlocks(at + 1);
    } else {
      assert.fail(`unexpected GIF block 0x${introducer.toString(16)} at ${at}`);
    }
  }
  return { width, height, frames, loops };
}

test("each companion has its poster and a multi-frame looping animation, 280 x 233", () => {
  let total = 0;
  for (const { id } of COSMETICS) {
    const poster = readFileSync(join(art, "posters", `${id}.png`));
    assert.deepEqual(pngSize(poster), { width: 280, height: 233 }, id);
    const animation = readFileSync(join(art, `${id}.gif`));
    const info = gifInfo(animation);
    assert.deepEqual({ width: info.width, height: info.height }, { width: 280, height: 233 }, id);
    assert.ok(info.frames >= 12 && info.frames <= 24, `${id}: ${info.frames} frames`);
    assert.ok(info.loops, `${id} loops`);
    total += statSync(join(art, "posters", `${id}.png`)).size + animation.length;
  }
  assert.ok(total <= 4 * 1024 * 1024, `${total} bytes of companion art`);
});
