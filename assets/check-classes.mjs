// Build check: every class name the C++ sources hand to the view layer (`.cls("...")`,
// `.cls_if(cond, "...")` and the class constants of src/components/layout.hpp) must have a rule
// in the generated stylesheet. A class the generator did not pick up (a folder it does not scan,
// a typo, a name built at run time) fails the build instead of silently rendering unstyled.
//
//   node check-classes.mjs <stylesheet> <stamp> <source folder>...
import { readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const [css, stamp, ...folders] = process.argv.slice(2);
const stylesheet = readFileSync(css, 'utf8');

// Markers that carry no style of their own: they only name a group for variants.
const MARKERS = new Set(['group', 'peer']);

function* sourceFiles(folder) {
  for (const name of readdirSync(folder)) {
    const file = path.join(folder, name);
    if (statSync(file).isDirectory()) yield* sourceFiles(file);
    else if (/\.(cpp|hpp|mm)$/.test(name)) yield file;
  }
}

// The string literals of a C++ argument list, adjacent literals joined.
function literals(args) {
  return [...args.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]);
}

// The text of the call's arguments, up to the parenthesis that closes it (string literals may
// hold parentheses: "h-[calc(100vh-46px)]").
function argumentsAt(text, open) {
  let depth = 0;
  let inString = false;
  for (let i = open; i < text.length; ++i) {
    const c = text[i];
    if (inString) {
      if (c === '\\') ++i;
      else if (c === '"') inString = false;
    } else if (c === '"') inString = true;
    else if (c === '(') ++depth;
    else if (c === ')' && --depth === 0) return text.slice(open + 1, i);
  }
  return '';
}

function classesOf(file) {
  const text = readFileSync(file, 'utf8');
  const found = [];
  for (const m of text.matchAll(/\.cls(_if)?\(/g)) {
    const args = argumentsAt(text, m.index + m[0].length - 1);
    found.push(...literals(args).join(' ').split(/\s+/));
  }
  if (file.endsWith(path.join('components', 'layout.hpp'))) {
    for (const m of text.matchAll(/constexpr const char\* \w+ = "([^"]*)"/g)) found.push(m[1]);
  }
  return found.filter((c) => c && !MARKERS.has(c));
}

// Tailwind's selector for a class: every character outside [A-Za-z0-9_-] escaped.
function selector(name) {
  return '.' + name.replace(/[^A-Za-z0-9_-]/g, (c) => '\\' + c);
}

const missing = new Map();
for (const folder of folders) {
  for (const file of sourceFiles(folder)) {
    for (const name of classesOf(file)) {
      if (!stylesheet.includes(selector(name))) {
        if (!missing.has(name)) missing.set(name, path.relative(process.cwd(), file));
      }
    }
  }
}
if (missing.size) {
  console.error('Classes used in the sources but missing from the generated stylesheet:');
  for (const [name, file] of missing) console.error(`  ${name}  (${file})`);
  process.exit(1);
}
writeFileSync(stamp, 'ok\n');
