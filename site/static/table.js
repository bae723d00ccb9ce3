// Sorts a table.sortable by the column whose heading button is pressed: ascending first, then
// descending. Numbers (cells of class num) compare as numbers, text with its digits as numbers
// (I_3000_2 before I_3000_10); ties keep the order they had.
for (const table of document.querySelectorAll('table.sortable')) {
  const headings = [...table.tHead.rows[0].cells];
  headings.forEach((th, column) => {
    th.querySelector('button').addEventListener('click', () => {
      const ascending = th.getAttribute('aria-sort') !== 'ascending';
      for (const other of headings) other.removeAttribute('aria-sort');
      th.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
      const body = table.tBodies[0];
      const key = (row) => row.cells[column];
      const compare = (a, b) => {
        const x = key(a), y = key(b);
        const order = x.classList.contains('num')
          ? Number(x.textContent) - Number(y.textContent)
          : x.textContent.localeCompare(y.textContent, 'en', {numeric: true});
        return ascending ? order : -order;
      };
      for (const row of [...body.rows].sort(compare)) body.appendChild(row);
    });
  });
}
