// The evaluation as a number for drawing, and the curve of the game: one point per move, placed
// at the evaluation of the position after that move, white's advantage upward. Scores are
// { cp } or { mate } from white's point of view; { mate: 0, winner } marks a checkmate.
const Ns = 'http://www.w3.org/2000/svg';

// White's share of the game's chances, from -1 (black wins) to 1 (white wins): a logistic curve
// of the centipawns, so that a pawn matters near equality and little in a won position.
export function whiteChance(score) {
  if (!score) return 0;
  if ('mate' in score) {
    if (score.mate === 0) return score.winner === 'b' ? -1 : 1;
    return score.mate > 0 ? 1 : -1;
  }
  return 2 / (1 + Math.exp(-0.00368208 * score.cp)) - 1;
}

// "+0.35", "-1.20", "#3" (white mates in 3), "#-2" (black mates in 2), "1-0"/"0-1" once mated.
export function scoreText(score) {
  if (!score) return '';
  if ('mate' in score) {
    if (score.mate === 0) return score.winner === 'b' ? '0-1' : '1-0';
    return `#${score.mate}`;
  }
  const pawns = score.cp / 100;
  return (pawns > 0 ? '+' : pawns < 0 ? '-' : '') + Math.abs(pawns).toFixed(2);
}

function element(name, attributes, parent) {
  const node = document.createElementNS(Ns, name);
  for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
  if (parent) parent.appendChild(node);
  return node;
}

// evals[ply] for ply 1..count (undefined where not known yet); current is the ply shown.
export function drawCurve(svg, evals, count, current) {
  const width = Math.max(svg.clientWidth, 100);
  const height = Math.max(svg.clientHeight, 40);
  svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
  while (svg.firstChild) svg.removeChild(svg.firstChild);
  const pad = 6;
  const x = (ply) => (count <= 1 ? width / 2 : pad + ((ply - 1) * (width - 2 * pad)) / (count - 1));
  const y = (chance) => height / 2 - chance * (height / 2 - pad);
  const known = [];
  for (let ply = 1; ply <= count; ply++)
    if (evals[ply] && evals[ply].score) known.push({ ply, px: x(ply), py: y(whiteChance(evals[ply].score)) });
  if (known.length) {
    const area = [`${known[0].px},${height}`, ...known.map((p) => `${p.px},${p.py}`), `${known.at(-1).px},${height}`];
    element('polygon', { class: 'white-area', points: area.join(' ') }, svg);
  }
  element('line', { class: 'midline', x1: 0, y1: height / 2, x2: width, y2: height / 2 }, svg);
  if (known.length > 1) element('polyline', { class: 'line', points: known.map((p) => `${p.px},${p.py}`).join(' ') }, svg);
  if (current >= 1 && current <= count)
    element('line', { class: 'cursor', x1: x(current), y1: 0, x2: x(current), y2: height }, svg);
  for (const p of known) {
    const dot = element('circle', { class: p.ply === current ? 'point current' : 'point', cx: p.px, cy: p.py, r: count > 120 ? 2.5 : 4, 'data-ply': p.ply }, svg);
    element('title', {}, dot).textContent = `${Math.ceil(p.ply / 2)}${p.ply % 2 ? '.' : '...'} ${scoreText(evals[p.ply].score)}`;
  }
  svg.dataset.count = String(count);
  return { pickPly: (clientX) => pick(svg, clientX, count, x) };
}

function pick(svg, clientX, count, x) {
  if (count === 0) return null;
  const box = svg.getBoundingClientRect();
  const at = ((clientX - box.left) / box.width) * Math.max(svg.clientWidth, 100);
  let best = 1;
  for (let ply = 2; ply <= count; ply++) if (Math.abs(x(ply) - at) < Math.abs(x(best) - at)) best = ply;
  return best;
}
