// Anchors the game library so that it always has a translation unit.
namespace tessaly_game_anchor { int linked = 1; }
