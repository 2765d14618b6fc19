// The screenshots page's pure parts, under node.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { fillThumbnails, nameLine, tileMarkup, wrapIndex } from "../../ui/screenshots.js";

// A request that answers when the test says so, recording what was asked and how many were open at once.
function controlledRequests() {
  const asked = [];
  const open = new Map();
  let inFlight = 0;
  let mostInFlight = 0;
  const request = (name) => {
    asked.push(name);
    inFlight += 1;
    mostInFlight = Math.max(mostInFlight, inFlight);
    return new Promise((resolve, reject) => {
      open.set(name, {
        answer: (value) => { inFlight -= 1; resolve(value); },
        fail: (value) => { inFlight -= 1; reject(value); },
      });
    });
  };
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  return { request, asked, open, settle, most: () => mostInFlight };
}

describe("thumbnail queue", () => {
  test("asks for the missing ones in list order, two at a time, each once; a failure is skipped", async () => {
    const list = [{ name: "a" }, { name: "b", thumb: "/t/b.jpg" }, { name: "c" }, { name: "d" }, { name: "e" }];
    const requests = controlledRequests();
    const got = [];
    const done = fillThumbnails(list, requests.request, (index, path) => got.push([index, path]), () => true);
    await requests.settle();
    assert.deepEqual(requests.asked, ["a", "c"]);
    requests.open.get("c").answer("/t/c.jpg");
    await requests.settle();
    assert.deepEqual(requests.asked, ["a", "c", "d"]);
    requests.open.get("a").fail({ code: "thumbnail", message: "broken" });
    await requests.settle();
    requests.open.get("d").answer("/t/d.jpg");
    await requests.settle();
    requests.open.get("e").answer("/t/e.jpg");
    await done;
    assert.deepEqual(requests.asked, ["a", "c", "d", "e"]);
    assert.equal(requests.most(), 2);
    assert.deepEqual(got, [[2, "/t/c.jpg"], [3, "/t/d.jpg"], [4, "/t/e.jpg"]]);
  });

  test("a newer run stops the workers and drops the answers still on their way", async () => {
    const list = [{ name: "a" }, { name: "b" }, { name: "c" }, { name: "d" }];
    const requests = controlledRequests();
    let current = true;
    const got = [];
    const done = fillThumbnails(list, requests.request, (index) => got.push(index), () => current);
    await requests.settle();
    requests.open.get("a").answer("/t/a.jpg");
    await requests.settle();
    current = false;
    requests.open.get("b").answer("/t/b.jpg");
    requests.open.get("c").answer("/t/c.jpg");
    await done;
    assert.deepEqual(requests.asked, ["a", "b", "c"]);
    assert.deepEqual(got, [0]);
  });

  test("a list with every thumbnail present asks nothing", async () => {
    const requests = controlledRequests();
    await fillThumbnails([{ name: "a", thumb: "/t/a.jpg" }], requests.request, () => {}, () => true);
    assert.deepEqual(requests.asked, []);
  });
});

describe("viewer", () => {
  test("stepping wraps round at both ends", () => {
    assert.deepEqual([wrapIndex(-1, 5), wrapIndex(5, 5), wrapIndex(2, 5), wrapIndex(0, 1), wrapIndex(-1, 1)],
      [4, 0, 2, 0, 0]);
  });

  test("the name line counts from one", () => {
    assert.equal(nameLine("2024-05-01_12-00-00.png", 0, 12), "2024-05-01_12-00-00.png · 1 из 12");
  });
});

describe("tiles", () => {
  test("names and paths are escaped; a tile without a thumbnail has no source", () => {
    const url = (path) => `velmora://asset/${encodeURIComponent(path)}`;
    const hostile = { name: `"><img src=x onerror=alert(1)>.png`, thumb: `/t/"a".jpg` };
    const markup = tileMarkup(hostile, 3, url);
    assert.ok(!markup.includes("<img src=x"));
    assert.match(markup, /aria-label="&quot;&gt;&lt;img src=x onerror=alert\(1\)&gt;\.png"/);
    assert.match(markup, /data-index="3"/);
    assert.match(markup, /src="velmora:\/\/asset\/%2Ft%2F%22a%22\.jpg"/);
    assert.doesNotMatch(tileMarkup({ name: "a.png", thumb: null }, 0, url), /src=/);
  });
});
