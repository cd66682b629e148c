// Reading what a UCI engine writes: its option lines, its info lines and its bestmove. Each
// reader takes one line and returns plain values, or null for a line it does not know.
const Integer = /^-?\d{1,15}$/;
const MoveText = /^[a-h][1-8][a-h][1-8][qrbn]?$/;

function integer(word) {
  return word !== undefined && Integer.test(word) ? Number(word) : null;
}

// "id name <name>" gives the name; null for any other line.
export function parseIdName(line) {
  const m = /^id\s+name\s+(.+)$/.exec(line);
  return m ? m[1].trim() : null;
}

// "option name <name with blanks> type <type> [default <v>] [min <n>] [max <n>] ..." gives
// { name, type, default, min, max }; the name is matched case-insensitively by the caller.
export function parseOption(line) {
  const words = line.split(/\s+/);
  if (words[0] !== 'option' || words[1] !== 'name') return null;
  const typeAt = words.indexOf('type', 2);
  if (typeAt < 3) return null;
  const option = { name: words.slice(2, typeAt).join(' '), type: words[typeAt + 1] };
  for (let i = typeAt + 2; i < words.length; i++) {
    if (words[i] === 'default') option.default = words[i + 1];
    if (words[i] === 'min') option.min = integer(words[i + 1]);
    if (words[i] === 'max') option.max = integer(words[i + 1]);
  }
  return option;
}

// An info line with the fields a page shows: depth, multipv, score ({ cp } or { mate }, with
// bound 'lower' or 'upper' when the engine says so), nodes, nps and pv (the moves up to the
// first word that is not a move). `info string` and lines without a known field give null.
export function parseInfo(line) {
  const words = line.split(/\s+/);
  if (words[0] !== 'info' || words[1] === 'string') return null;
  const info = {};
  let known = false;
  for (let i = 1; i < words.length; i++) {
    const word = words[i];
    switch (word) {
      case 'depth':
      case 'seldepth':
      case 'multipv':
      case 'nodes':
      case 'nps':
      case 'time':
      case 'hashfull': {
        const value = integer(words[i + 1]);
        if (value === null || value < 0) return null;
        info[word] = value;
        i += 1;
        known = true;
        break;
      }
      case 'score': {
        const kind = words[i + 1];
        const value = integer(words[i + 2]);
        if ((kind !== 'cp' && kind !== 'mate') || value === null) return null;
        info.score = { [kind]: value };
        i += 2;
        if (words[i + 1] === 'lowerbound' || words[i + 1] === 'upperbound') {
          info.score.bound = words[i + 1] === 'lowerbound' ? 'lower' : 'upper';
          i += 1;
        }
        known = true;
        break;
      }
      case 'pv': {
        info.pv = [];
        while (i + 1 < words.length && MoveText.test(words[i + 1])) info.pv.push(words[++i]);
        known = true;
        break;
      }
      case 'currmove':
      case 'currmovenumber':
        i += 1;
        break;
      default:
        break;
    }
  }
  return known ? info : null;
}

// "bestmove <move> [ponder <move>]" gives { move, ponder }; move is null for "0000" or a word
// that is not a move.
export function parseBestmove(line) {
  const words = line.split(/\s+/);
  if (words[0] !== 'bestmove') return null;
  const move = MoveText.test(words[1] ?? '') ? words[1] : null;
  const ponder = words[2] === 'ponder' && MoveText.test(words[3] ?? '') ? words[3] : null;
  return { move, ponder };
}
