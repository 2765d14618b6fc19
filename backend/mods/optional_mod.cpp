#include "mods/optional_mod.h"

namespace velmora {

Json optional_mods_json(bool hitchLogInstalled) {
  return Json::array({Json{
      {"id", kOptionalModCatalogId},
      {"name", "Velmora Hitch Log"},
      {"description",
       "Записывает, что тормозит игру: FPS по модам и отчёты о зависаниях. Работает только у вас, на сервер не "
       "влияет."},
      {"steps", Json::array({
                    "Установите мод и зайдите на сервер. Запись начнётся примерно через 10 секунд.",
                    "Поиграйте там, где игра тормозит.",
                    "Напишите в чат .fpslog report, чтобы сохранить итоги.",
                    "Откройте папку логов и отправьте администрации файлы velmora-fps.log и "
                    "velmora-fps-summary.txt.",
                    "Когда мод больше не нужен, удалите его: запись немного нагружает игру.",
                })},
      {"installed", hitchLogInstalled},
  }});
}

}  // namespace velmora
