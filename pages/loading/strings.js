/* Every text the loading screen shows. */
"use strict";

window.LoadingStrings = Object.freeze({
    pageTitle: "Loading",
    title: "Connecting to the server",
    elapsed: "{time} elapsed",
    tipLabel: "Tip",
    tips: [
        "Press ESC in the game to open the pause menu.",
        "Settings in the pause menu change the game's own settings and are saved for the next start.",
        "In Controls, click a slot and press a key to bind it. ESC cancels.",
        "The pause menu's Map opens the game's own map; leave it with ESC to come back.",
        "A key bound to one action is taken away from any other action that used it.",
        "Resolution changes take effect the next time the game starts.",
    ],
});
