export const SPARK_COUNT = 28;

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

export function createSparks(layer, random = Math.random) {
  for (let i = 0; i < SPARK_COUNT; i++) {
    const v = sparkValues(random);
    const spark = document.createElement("div");
    spark.className = "spark";
    spark.style.setProperty("--x", `${v.x}%`);
    spark.style.setProperty("--size", `${v.size}px`);
    spark.style.setProperty("--duration", `${v.duration}s`);
    spark.style.setProperty("--delay", `${v.delay}s`);
    spark.style.setProperty("--drift", `${v.drift}px`);
    spark.style.setProperty("--peak", String(v.peak));
    layer.append(spark);
  }
}

// The sparks layer follows the player's `embers` setting.
export function showEmbers(view) {
  document.body.classList.toggle("no-embers", !view.settings.embers);
}
