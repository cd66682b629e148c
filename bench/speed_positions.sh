# The five positions the speed scripts time, as `position` arguments: the start position, an
# Italian opening, Kiwipete, a rook endgame and a middlegame (the positions of
# bench/fixed_depth, in the same order). Sourced by the scripts beside it.
# shellcheck disable=SC2034
speed_positions=(
  "startpos"
  "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"
  "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
  "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"
  "fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"
)
