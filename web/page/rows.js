// The member table of an archive of any size: its rows are drawn a block at
// a time as the block comes near the view, and a block far from it goes
// back to one empty row of the height it had, so that the page holds a few
// hundred rows whatever the count of members. Each block is a tbody of its
// own, watched by an IntersectionObserver.
const BLOCK = 100;
const AHEAD = '1200px 0px';

export class MemberTable {
  // drawRow(index): a new tr for the member of that index.
  constructor(table, columns, drawRow) {
    this.table = table;
    this.columns = columns;
    this.drawRow = drawRow;
    this.view = [];
    this.blocks = [];
    this.byBody = new WeakMap();
    this.rows = new Map();
    this.rowHeight = 0;
    this.observer = new IntersectionObserver((entries) => this.seen(entries), { rootMargin: AHEAD });
  }

  // Shows the members whose indices `view` lists, in that order.
  show(view) {
    this.observer.disconnect();
    for (const body of [...this.table.tBodies]) body.remove();
    this.view = view;
    this.blocks = [];
    this.rows.clear();
    const fragment = document.createDocumentFragment();
    for (let start = 0; start < view.length; start += BLOCK) {
      const block = { body: document.createElement('tbody'), start, end: Math.min(view.length, start + BLOCK), drawn: false, height: 0 };
      this.byBody.set(block.body, block);
      this.blocks.push(block);
      this.spacer(block);
      fragment.append(block.body);
    }
    this.table.insertBefore(fragment, this.table.tFoot);
    this.table.setAttribute('aria-rowcount', String(view.length + 1));
    if (this.blocks.length) {
      this.draw(this.blocks[0]);
      // The first rows say how high the others will be.
      const height = this.blocks[0].body.getBoundingClientRect().height / (this.blocks[0].end - this.blocks[0].start);
      if (height > 0 && Math.abs(height - this.rowHeight) > 1) {
        this.rowHeight = height;
        for (const block of this.blocks) if (!block.drawn) this.spacer(block);
      }
    }
    for (const block of this.blocks) this.observer.observe(block.body);
  }

  spacer(block) {
    const row = document.createElement('tr');
    row.className = 'spacer';
    row.setAttribute('aria-hidden', 'true');
    const cell = row.insertCell();
    cell.colSpan = this.columns;
    cell.style.height = `${block.height || (block.end - block.start) * (this.rowHeight || 30)}px`;
    block.body.replaceChildren(row);
    block.drawn = false;
  }

  draw(block) {
    const rows = [];
    for (let at = block.start; at < block.end; at++) {
      const index = this.view[at];
      const row = this.drawRow(index);
      row.setAttribute('aria-rowindex', String(at + 2));
      this.rows.set(index, row);
      rows.push(row);
    }
    block.body.replaceChildren(...rows);
    block.drawn = true;
  }

  undraw(block) {
    // The row that has the focus stays, so that the focus does not fall
    // back to the page.
    if (block.body.contains(document.activeElement)) return;
    block.height = block.body.getBoundingClientRect().height;
    for (let at = block.start; at < block.end; at++) this.rows.delete(this.view[at]);
    this.spacer(block);
  }

  seen(entries) {
    for (const entry of entries) {
      const block = this.byBody.get(entry.target);
      if (!block) continue;
      if (entry.isIntersecting && !block.drawn) this.draw(block);
      else if (!entry.isIntersecting && block.drawn) this.undraw(block);
    }
  }

  // The indices of the members whose rows are drawn.
  drawn() {
    return this.rows.keys();
  }

  // The drawn row of a member, if it is drawn.
  row(index) {
    return this.rows.get(index);
  }

  // Draws the row of a member if needed and scrolls it into the middle of
  // the view; answers it, or null when the view does not show the member.
  reveal(index) {
    const at = this.view.indexOf(index);
    if (at < 0) return null;
    // The blocks beside it too, so that drawing them as they come into
    // view does not move the row away.
    const k = Math.floor(at / BLOCK);
    for (const block of this.blocks.slice(Math.max(0, k - 1), k + 2)) if (!block.drawn) this.draw(block);
    const row = this.rows.get(index);
    row.scrollIntoView({ block: 'center' });
    return row;
  }
}
