export const SPARK_COUNT = 28;
// A modest frame rate: every frame costs the engine a repaint of the whole window (under software rendering about
// as much as a frame of the old full-rate animation), and the sparks are small and slow (40 to 90 px a second).
export const FRAME_MS = 1000 / 8;
// Even at that rate the engine's software path repaints most of the window for each frame, so the fire settles when
// nobody is at the window: without a key, click, wheel or pointer move for this long the sparks fade out and stop,
// and the next touch lights them again.
export const REST_AFTER_MS = 30000;
export const FADE_MS = 1500;

const between = (random, low, high) => low + random() * (high - low);

// One spark's random look, each value uniform in its range; the negative delay puts it already in flight.
export function sparkValues(random = Math.random) {
  return {
    x: between(random, 0, 100),
    size: between(random, 1.5, 4),
    duration: between(random, 9, 21),
    delay: -between(random, 0, 20),
    drift: between(random, -60, 60),
    peak: between(random, 0.35, 0.95),
  };
}

// Invisible at the start of a rise, at the peak after 10 %, at 60 % of the peak after 80 %, invisible at the end.
export function opacityAt(progress, peak) {
  if (progress < 0.1) return (peak * progress) / 0.1;
  if (progress < 0.8) return peak * (1 - (0.4 * (progress - 0.1)) / 0.7);
  return 0.6 * peak * (1 - (progress - 0.8) / 0.2);
}

// Where a spark's centre is `seconds` after the page started, in a layer of that size: it rises in a straight line
// with its drift from just below the bottom edge to 105 % of the height above it, and starts again.
export function sparkAt(v, seconds, width, height) {
  const elapsed = seconds - v.delay;
  const progress = (((elapsed % v.duration) + v.duration) % v.duration) / v.duration;
  return {
    x: (v.x / 100) * width + v.drift * progress,
    y: height + 8 - v.size / 2 - progress * 1.05 * height,
    opacity: opacityAt(progress, v.peak),
  };
}

// The spark's dot with its soft glow, all in style (.spark): no bitmap is kept for it.
function sparkElement(size) {
  const element = document.createElement("span");
  element.className = "spark";
  element.style.width = element.style.height = `${size}px`;
  return element;
}

let running = null;

// Moves the sparks, each an element of its own in `layer` (a canvas over the whole window would hold a window-sized
// bitmap for a few dozen dots). They fade out and stop moving while they are off, the window is hidden or not
// focused, the player asks for reduced motion or has left the window alone, and fade in again when all that ends.
export function createSparks(layer, random = Math.random) {
  const sparks = Array.from({ length: SPARK_COUNT }, () => {
    const values = sparkValues(random);
    const element = sparkElement(values.size);
    layer.append(element);
    return { values, element };
  });
  const reducedMotion = matchMedia("(prefers-reduced-motion: reduce)");
  let timer = null;
  let brightness = 1;
  let lastTouch = performance.now();

  const draw = () => {
    const seconds = performance.now() / 1000;
    const width = layer.clientWidth;
    const height = layer.clientHeight;
    for (const { values, element } of sparks) {
      const { x, y, opacity } = sparkAt(values, seconds, width, height);
      const half = values.size / 2;
      element.style.transform = `translate(${Math.round(x - half)}px, ${Math.round(y - half)}px)`;
      element.style.opacity = (opacity * brightness).toFixed(3);
    }
  };

  const wanted = () =>
    !document.body.classList.contains("no-embers") &&
    document.visibilityState === "visible" &&
    document.hasFocus() &&
    !reducedMotion.matches &&
    performance.now() - lastTouch < REST_AFTER_MS;

  const frame = () => {
    const step = FRAME_MS / FADE_MS;
    const on = wanted();
    brightness = on ? Math.min(1, brightness + step) : Math.max(0, brightness - step);
    draw();
    if (!on && brightness === 0) {
      clearInterval(timer);
      timer = null;
    }
  };

  const update = () => {
    if (timer === null && wanted()) {
      frame();
      timer = setInterval(frame, FRAME_MS);
    }
  };

  const touched = () => {
    lastTouch = performance.now();
    update();
  };

  draw();
  for (const type of ["pointermove", "pointerdown", "keydown", "wheel"]) {
    addEventListener(type, touched, { capture: true, passive: true });
  }
  document.addEventListener("visibilitychange", update);
  addEventListener("focus", update);
  reducedMotion.addEventListener("change", update);
  running = { update };
  update();
}

// The sparks layer follows the player's `embers` setting.
export function showEmbers(view) {
  document.body.classList.toggle("no-embers", !view.settings.embers);
  running?.update();
}
