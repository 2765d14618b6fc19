// The page frame's pure functions and its packaged page's head, under node.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, mock, test } from "node:test";
import { SPARK_COUNT, sparkAt, sparkValues } from "../../ui/sparks.js";
import { escapeHtml, failureText, formatDayMonth } from "../../ui/text.js";
import { TOAST_MS, createToast } from "../../ui/toast.js";

describe("escapeHtml", () => {
  test("replaces the five markup characters and nothing else", () => {
    assert.equal(escapeHtml(`<a href="x" title='y'>Tom & Jerry</a>`),
      "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;Tom &amp; Jerry&lt;/a&gt;");
    assert.equal(escapeHtml("Привет, мир — 5 > 3"), "Привет, мир — 5 &gt; 3");
  });

  test("an entity in the text is escaped again, not kept", () => {
    assert.equal(escapeHtml("&amp;"), "&amp;amp;");
  });

  test("numbers, null and undefined become text", () => {
    assert.deepEqual([escapeHtml(42), escapeHtml(null), escapeHtml(undefined)], ["42", "", ""]);
  });
});

describe("formatDayMonth", () => {
  test("day number and the month's name in the genitive, no year", () => {
    const cases = [
      [new Date(2024, 2, 5), "5 марта"],
      [new Date(2023, 0, 31), "31 января"],
      [new Date(2025, 4, 1), "1 мая"],
      [new Date(2024, 11, 12, 23, 59), "12 декабря"],
    ];
    for (const [date, text] of cases) assert.equal(formatDayMonth(date), text);
  });

  test("takes milliseconds as well as dates", () => {
    const date = new Date(2024, 7, 20, 12);
    assert.equal(formatDayMonth(date.getTime()), "20 августа");
  });
});

describe("failureText", () => {
  test("a command error shows its message; a plain text shows itself", () => {
    assert.equal(failureText({ code: "io", message: "Нет места на диске" }), "Нет места на диске");
    assert.equal(failureText("аргумент proxy команды select_server: нужен boolean"),
      "аргумент proxy команды select_server: нужен boolean");
  });

  test("anything else is turned into text", () => {
    assert.equal(failureText(undefined), "undefined");
    assert.equal(failureText({ code: "x" }), "[object Object]");
  });
});

describe("sparks", () => {
  const fixed = (value) => () => value;

  test("each value spans its range: position, size, duration, delay, drift, peak", () => {
    assert.deepEqual(sparkValues(fixed(0)), { x: 0, size: 1.5, duration: 9, delay: -0, drift: -60, peak: 0.35 });
    const top = sparkValues(fixed(1));
    assert.deepEqual(top, { x: 100, size: 4, duration: 21, delay: -20, drift: 60, peak: 0.95 });
    assert.equal(SPARK_COUNT, 28);
  });

  test("a rise: from below the bottom edge to 105 % of the height above it, fading in and out", () => {
    const spark = { x: 50, size: 4, duration: 10, delay: 0, drift: 40, peak: 0.8 };
    const cases = [
      // seconds, x, y, opacity
      [0, 500, 606, 0],
      [1, 504, 543, 0.8],
      [8, 532, 102, 0.48],
      [9.999, 540, -24, 0],
    ];
    for (const [seconds, x, y, opacity] of cases) {
      const at = sparkAt(spark, seconds, 1000, 600);
      assert.ok(Math.abs(at.x - x) < 0.1 && Math.abs(at.y - y) < 0.1 && Math.abs(at.opacity - opacity) < 0.001,
        `${seconds} s: ${JSON.stringify(at)}`);
    }
    assert.ok(sparkAt(spark, 0, 1000, 600).y - spark.size / 2 > 600, "starts wholly below the bottom edge");
    assert.deepEqual(sparkAt(spark, 13, 1000, 600), sparkAt(spark, 3, 1000, 600), "and starts again");
  });

  test("a negative delay puts the spark already in flight when the page starts", () => {
    const spark = { x: 0, size: 2, duration: 20, delay: -15, drift: 0, peak: 0.5 };
    assert.ok(Math.abs(sparkAt(spark, 0, 100, 1000).y - (1000 + 8 - 1 - 0.75 * 1050)) < 1e-9);
  });
});

describe("toast", () => {
  function fakeElement() {
    const classes = new Set();
    return {
      textContent: "",
      classList: { add: (c) => classes.add(c), remove: (c) => classes.delete(c) },
      visible: () => classes.has("visible"),
    };
  }

  test("hides 3200 ms after the latest call; a second toast replaces the text and restarts the time", () => {
    mock.timers.enable({ apis: ["setTimeout"] });
    try {
      const element = fakeElement();
      const toast = createToast(element, globalThis);
      toast("первый");
      assert.ok(element.visible());
      mock.timers.tick(2000);
      toast("второй");
      assert.equal(element.textContent, "второй");
      mock.timers.tick(TOAST_MS - 1);
      assert.ok(element.visible(), "still shown 3199 ms after the second call");
      mock.timers.tick(1);
      assert.ok(!element.visible());
      assert.equal(TOAST_MS, 3200);
    } finally {
      mock.timers.reset();
    }
  });
});

describe("the page's fonts", () => {
  test("every face of the style sheet is preloaded by the page, and nothing else is", () => {
    const read = (name) => readFileSync(new URL(`../../ui/${name}`, import.meta.url), "utf8");
    const faces = [...read("fonts.css").matchAll(/url\("([^"]+\.woff2)"\)/g)].map((match) => match[1]);
    const fontPreloads = [...read("index.html").matchAll(/<link rel="preload"[^>]*>/g)]
      .map((match) => match[0])
      .filter((tag) => tag.includes('as="font"'));
    // Fonts are fetched in CORS mode: a preload without `crossorigin` is not the same request, and a browser may load
    // the face again.
    for (const tag of fontPreloads) assert.match(tag, / crossorigin>$/);
    const preloaded = fontPreloads.map((tag) => /href="([^"]+)"/.exec(tag)[1]);
    assert.equal(faces.length, 10);
    assert.deepEqual(preloaded.sort(), faces.sort());
  });
});
