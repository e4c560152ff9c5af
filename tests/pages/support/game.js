// The pages' browser tests run the game through the runner's Game (gamehost/runner/game.js), the
// same class that runs the scenarios and ./scripts/run.sh; here without its browser side, since
// the tests drive their own browser.
module.exports = require("../../../gamehost/runner/game");
