#include "game/client_settings_catalog.h"

#include <algorithm>
#include <string>

namespace velmora {
namespace {

using enum SettingKind;

constexpr SettingOption kVsyncOptions[] = {
    {0, "Выключена"},
    {1, "Включена"},
    {2, "Включена, со сном"},
};

constexpr std::span<const SettingOption> kNoOptions;

// clang-format off
constexpr CatalogEntry kCatalog[] = {
    {"viewDistance", integer, "Графика", "Дальность прорисовки", "Сильнее всего влияет на частоту кадров.", 256, 32, 1536, 32, 1, " блоков", kNoOptions},
    {"fieldOfView", integer, "Графика", "Угол обзора", "", 70, 20, 150, 1, 1, "°", kNoOptions},
    {"maxFps", integer, "Графика", "Предел кадров в секунду", "241 значит без ограничения.", 241, 15, 241, 1, 1, "", kNoOptions},
    {"vsyncMode", integer, "Графика", "Вертикальная синхронизация", "", 1, 0, 0, 1, 1, "", kVsyncOptions},
    {"ssaa", decimal, "Графика", "Разрешение отрисовки", "Меньше 100 % заметно ускоряет игру, но картинка мягче.", 1, 0.25, 1, 0.25, 100, " %", kNoOptions},
    {"lodBiasFar", decimal, "Графика", "Детализация вдали", "", 0.67, 0.35, 1, 0.01, 100, " %", kNoOptions},
    {"ssaoQuality", integer, "Графика", "Мягкие тени в углах (SSAO)", "0 значит выключено.", 0, 0, 2, 1, 1, "", kNoOptions},
    {"shadowMapQuality", integer, "Графика", "Качество теней", "0 значит выключено.", 0, 0, 4, 1, 1, "", kNoOptions},
    {"particleLevel", integer, "Графика", "Количество частиц", "", 100, 0, 100, 2, 1, " %", kNoOptions},
    {"maxDynamicLights", integer, "Графика", "Источники света", "", 10, 0, 100, 1, 1, "", kNoOptions},
    {"gammaLevel", decimal, "Графика", "Гамма", "", 2.2, 0.3, 3, 0.05, 1, "", kNoOptions},
    {"bloom", boolean, "Графика", "Свечение", "", 1, 0, 1, 1, 1, "", kNoOptions},
    {"fxaa", boolean, "Графика", "Сглаживание (FXAA)", "", 1, 0, 1, 1, 1, "", kNoOptions},
    {"wavingStuff", boolean, "Графика", "Колыхание растений", "", 1, 0, 1, 1, 1, "", kNoOptions},
    {"smoothShadows", boolean, "Графика", "Плавные тени", "", 1, 0, 1, 1, 1, "", kNoOptions},
    {"ambientParticles", boolean, "Графика", "Частицы окружения", "", 1, 0, 1, 1, 1, "", kNoOptions},
    {"liquidFoamAndShinyEffect", boolean, "Графика", "Пена и блики на воде", "", 1, 0, 1, 1, 1, "", kNoOptions},
    {"highQualityAnimations", boolean, "Графика", "Анимации высокого качества", "", 1, 0, 1, 1, 1, "", kNoOptions},
    {"masterSoundLevel", integer, "Звук", "Общая громкость", "", 100, 0, 100, 1, 1, " %", kNoOptions},
    {"soundLevel", integer, "Звук", "Звуки", "", 100, 0, 100, 1, 1, " %", kNoOptions},
    {"entitySoundLevel", integer, "Звук", "Существа", "", 100, 0, 100, 1, 1, " %", kNoOptions},
    {"ambientSoundLevel", integer, "Звук", "Окружение", "", 100, 0, 100, 1, 1, " %", kNoOptions},
    {"weatherSoundLevel", integer, "Звук", "Погода", "", 100, 0, 100, 1, 1, " %", kNoOptions},
    {"musicLevel", integer, "Звук", "Музыка", "", 20, 0, 100, 1, 1, " %", kNoOptions},
    {"mouseSensivity", integer, "Управление", "Чувствительность мыши", "", 50, 1, 200, 5, 1, "", kNoOptions},
    {"invertMouseYAxis", boolean, "Управление", "Инвертировать мышь по вертикали", "", 0, 0, 1, 1, 1, "", kNoOptions},
    {"toggleSprint", boolean, "Управление", "Бег по нажатию, а не удержанием", "", 0, 0, 1, 1, 1, "", kNoOptions},
    {"separateCtrlKeyForMouse", boolean, "Управление", "Отдельная клавиша Ctrl для мыши", "", 0, 0, 1, 1, 1, "", kNoOptions},
    {"immersiveMouseMode", boolean, "Управление", "Погружающий режим мыши", "", 0, 0, 1, 1, 1, "", kNoOptions},
    {"viewBobbing", boolean, "Управление", "Покачивание камеры при ходьбе", "", 1, 0, 1, 1, 1, "", kNoOptions},
    {"cameraShakeStrength", decimal, "Управление", "Сила тряски камеры", "", 1, 0, 1, 0.01, 100, " %", kNoOptions},
    {"guiScale", decimal, "Интерфейс", "Масштаб интерфейса", "", 1, 0.5, 3, 0.125, 100, " %", kNoOptions},
    {"showCoordinateHud", boolean, "Интерфейс", "Показывать координаты", "", 0, 0, 1, 1, 1, "", kNoOptions},
    {"showBlockInfoHud", boolean, "Интерфейс", "Сведения о блоке под прицелом", "", 1, 0, 1, 1, 1, "", kNoOptions},
    {"showBlockInteractionHelp", boolean, "Интерфейс", "Подсказки о действиях с блоком", "", 1, 0, 1, 1, 1, "", kNoOptions},
    {"autoChat", boolean, "Интерфейс", "Открывать чат автоматически", "", 1, 0, 1, 1, 1, "", kNoOptions},
};
// clang-format on

Json text(std::string_view value) { return Json(std::string(value)); }

// Every catalog number goes out as a JSON decimal (256.0), whatever its value.
Json decimal_number(double value) { return Json(value); }

}  // namespace

std::span<const CatalogEntry> client_settings_catalog() { return kCatalog; }

const CatalogEntry* find_catalog_entry(std::string_view key) {
  auto found = std::find_if(std::begin(kCatalog), std::end(kCatalog),
                            [&](const CatalogEntry& entry) { return entry.key == key; });
  return found == std::end(kCatalog) ? nullptr : &*found;
}

std::string_view kind_name(SettingKind kind) {
  switch (kind) {
    case boolean:
      return "bool";
    case integer:
      return "int";
    case decimal:
      return "float";
  }
  return "";
}

std::string_view section_name(SettingKind kind) {
  switch (kind) {
    case boolean:
      return "boolSettings";
    case integer:
      return "intSettings";
    case decimal:
      return "floatSettings";
  }
  return "";
}

Json catalog_json() {
  Json catalog = Json::array();
  for (const CatalogEntry& entry : kCatalog) {
    Json options = Json::array();
    for (const SettingOption& option : entry.options) options.push_back(Json::array({option.id, text(option.label)}));
    catalog.push_back({
        {"key", text(entry.key)},
        {"kind", text(kind_name(entry.kind))},
        {"group", text(entry.group)},
        {"label", text(entry.label)},
        {"hint", text(entry.hint)},
        {"default", decimal_number(entry.defaultValue)},
        {"min", decimal_number(entry.min)},
        {"max", decimal_number(entry.max)},
        {"step", decimal_number(entry.step)},
        {"scale", decimal_number(entry.scale)},
        {"unit", text(entry.unit)},
        {"options", std::move(options)},
    });
  }
  return catalog;
}

}  // namespace velmora
