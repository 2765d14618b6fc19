// Renders one companion from its SVG source: the still poster (the first frame) and the looping animation.
//   node render.mjs ID OUTPUT_FOLDER     writes OUTPUT_FOLDER/posters/ID.png and OUTPUT_FOLDER/ID.gif
//
// A source is a plain SVG drawing (280 x 233) that may use the shared parts of parts.svg by id. Any <g> may carry
// data-anim: one or more motions separated by ";", each a kind and key=value pairs; every motion is periodic over
// the loop, so the last frame leads smoothly into the first.
//   rotate a=DEG x= y=        turn about (x, y)
//   move dx= dy=              shift
//   scale sx= sy= x= y=       grow by 1 + sx, 1 + sy about (x, y)
//   fade min= max=            opacity between min and max
//   drift dx= dy=             travel (dx, dy) once per loop, fading in and out (rising embers, smoke, dust)
//   spin x= y= dir=           a whole turn about (x, y) per cycle (dir=-1 turns the other way)
// Shared keys: p= phase (a fraction of the loop), f= whole cycles per loop (default 1), wave= sin | abs | step | blink
// (step: n= ticks per cycle; blink: closed for a short moment once per cycle).
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const WIDTH = 280;
export const HEIGHT = 233;
export const FRAMES = 16;
const FRAME_DELAY_CS = 8;
const COLOURS = 112;

const here = dirname(fileURLToPath(import.meta.url));

function wave(kind, phase, n) {
  const angle = 2 * Math.PI * phase;
  switch (kind) {
    case "abs":
      return Math.abs(Math.sin(angle)) * 2 - 1;
    case "step":
      return Math.sin(2 * Math.PI * (Math.floor(phase * n) / n));
    case "blink": {
      const at = phase % 1;
      return at > 0.8 && at < 0.92 ? 1 : 0;
    }
    default:
      return Math.sin(angle);
  }
}

function parseMotion(text) {
  const [kind, ...pairs] = text.trim().split(/\s+/);
  const values = { p: 0, f: 1, n: 4, wave: "sin" };
  for (const pair of pairs) {
    const [key, value] = pair.split("=");
    values[key] = key === "wave" ? value : Number(value);
  }
  return { kind, ...values };
}

// The transform and opacity of one animated group at time t (0 <= t < 1).
export function motionAt(spec, t) {
  const transforms = [];
  let opacity = null;
  for (const motion of spec.split(";").filter((m) => m.trim()).map(parseMotion)) {
    const phase = (t * motion.f + motion.p) % 1;
    const s = wave(motion.wave, phase, motion.n);
    const { x = 0, y = 0 } = motion;
    switch (motion.kind) {
      case "rotate":
        transforms.push(`rotate(${(motion.a * s).toFixed(3)} ${x} ${y})`);
        break;
      case "move":
        transforms.push(`translate(${((motion.dx ?? 0) * s).toFixed(3)} ${((motion.dy ?? 0) * s).toFixed(3)})`);
        break;
      case "scale": {
        const sx = 1 + (motion.sx ?? 0) * s;
        const sy = 1 + (motion.sy ?? 0) * s;
        transforms.push(`translate(${x} ${y}) scale(${sx.toFixed(4)} ${sy.toFixed(4)}) translate(${-x} ${-y})`);
        break;
      }
      case "spin":
        transforms.push(`rotate(${(360 * phase * (motion.dir ?? 1)).toFixed(3)} ${x} ${y})`);
        break;
      case "fade":
        opacity = motion.min + ((motion.max - motion.min) * (s + 1)) / 2;
        break;
      case "drift":
        transforms.push(`translate(${((motion.dx ?? 0) * phase).toFixed(3)} ${((motion.dy ?? 0) * phase).toFixed(3)})`);
        opacity = Math.sin(Math.PI * phase);
        break;
      default:
        throw new Error(`unknown motion "${motion.kind}"`);
    }
  }
  return { transform: transforms.join(" "), opacity };
}

// The source with the shared parts inlined and every animated group placed for time t.
export function frameSvg(source, parts, t) {
  const withParts = source.replace(/<svg\b[^>]*>/, (open) => `${open}\n${parts}`);
  return withParts.replace(/<g\b([^>]*?)\sdata-anim="([^"]*)"([^>]*)>/g, (_, before, spec, after) => {
    const { transform, opacity } = motionAt(spec, t);
    let attributes = `${before}${after}`;
    let own = "";
    attributes = attributes.replace(/\stransform="([^"]*)"/, (__, value) => {
      own = value;
      return "";
    });
    const placed = [transform, own].filter(Boolean).join(" ");
    const shown = opacity === null ? "" : ` opacity="${opacity.toFixed(3)}"`;
    return `<g${attributes}${placed ? ` transform="${placed}"` : ""}${shown}>`;
  });
}

function sharedParts() {
  const text = readFileSync(join(here, "parts.svg"), "utf8");
  const inside = text.match(/<svg\b[^>]*>([\s\S]*)<\/svg>/);
  if (!inside) throw new Error("parts.svg holds no <svg> element");
  return inside[1];
}

function render(id, output) {
  const source = readFileSync(join(here, "companions", `${id}.svg`), "utf8");
  const parts = sharedParts();
  const scratch = mkdtempSync(join(tmpdir(), `cosmetic-${id}-`));
  try {
    const frames = [];
    for (let i = 0; i < FRAMES; i++) {
      const svg = join(scratch, `${i}.svg`);
      const png = join(scratch, `${String(i).padStart(2, "0")}.png`);
      writeFileSync(svg, frameSvg(source, parts, i / FRAMES));
      execFileSync("rsvg-convert", ["-w", String(WIDTH), "-h", String(HEIGHT), "-o", png, svg]);
      frames.push(png);
    }
    mkdirSync(join(output, "posters"), { recursive: true });
    // The poster: the first frame, as an 8-bit palette picture (a fraction of the full-colour size).
    execFileSync("convert", [frames[0], "-strip", "-colors", "256", `PNG8:${join(output, "posters", `${id}.png`)}`]);
    const gifs = frames.map((png) => {
      const gif = png.replace(/\.png$/, ".gif");
      execFileSync("convert", [png, "-strip", "-ordered-dither", "o8x8,20", "+dither", "-colors", "255", gif]);
      return gif;
    });
    execFileSync("gifsicle", ["--no-warnings", "-O3", `--colors=${COLOURS}`, "--dither=ordered", "--loopcount=forever",
      `--delay=${FRAME_DELAY_CS}`, ...gifs, "-o", join(output, `${id}.gif`)]);
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [id, output] = process.argv.slice(2);
  if (!id || !output) {
    console.error("usage: node render.mjs ID OUTPUT_FOLDER");
    process.exit(2);
  }
  render(id, output);
}
