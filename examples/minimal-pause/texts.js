// The page's own texts, in each language of the pages. TavrinLanguages.register adds them to
// the texts of ../lang/ (it merges keys, whichever comes first), so they stay when the client loads
// the player's language file later. Its own keys begin with "example." so that they never take the
// place of one of ours; the rest of its texts are the pause menu's ("pause.back", "setting.brightness").
/* global TavrinLanguages */
"use strict";

TavrinLanguages.register("en", {
    "example.options": "Options",
    "example.jumpHint": "Click, then press the new key (ESC cancels).",
    "example.notChanged": "Nothing was changed.",
    "example.takenFrom": "Taken from: {actions}",
    "example.done": "Done.",
});

TavrinLanguages.register("ru", {
    "example.options": "Параметры",
    "example.jumpHint": "Щёлкните, затем нажмите новую клавишу (Esc\u00a0— отмена).",
    "example.notChanged": "Ничего не изменилось.",
    "example.takenFrom": "Прежние назначения сняты: {actions}",
    "example.done": "Готово.",
});

TavrinLanguages.register("pt-BR", {
    "example.options": "Opções",
    "example.jumpHint": "Clique e depois aperte a nova tecla (Esc cancela).",
    "example.notChanged": "Nada foi alterado.",
    "example.takenFrom": "Não aciona mais: {actions}",
    "example.done": "Pronto.",
});

TavrinLanguages.register("es", {
    "example.options": "Opciones",
    "example.jumpHint": "Haz clic y luego presiona la nueva tecla (Esc para cancelar).",
    "example.notChanged": "No se cambió nada.",
    "example.takenFrom": "Se quitó de: {actions}",
    "example.done": "Listo.",
});
