// A table of figures for a bench's output: the first column left-aligned, the figures right-aligned.

/**
 * @param {string[]} header
 * @param {string[][]} rows each as long as the header
 */
export function printTable(header, rows) {
  const widths = header.map((_, column) => Math.max(...[header, ...rows].map((row) => row[column].length)));
  for (const row of [header, ...rows]) {
    const cells = row.map((cell, column) => (column === 0 ? cell.padEnd(widths[0]) : cell.padStart(widths[column])));
    process.stdout.write(`${cells.join("   ")}\n`);
  }
}
