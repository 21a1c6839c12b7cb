// Where the shown document's words, links and anchors are, in document pixels (the page's own layout, not the
// view's scroll position), for a text layer under the page's picture. One line each, fields split by tabs:
//   W x y width height vertical word   (a word or, where a word breaks across lines, each line's part of it)
//   L x y width height href            (each box of a link, its address as the engine resolved it)
//   A y id                             (where an element with an id, or a named anchor, begins)
// Words are runs of non-space characters in the page's logical order; a run without spaces that wraps (as CJK
// text does) is cut where its lines are cut. Text nobody sees (scripts, styles, hidden elements) is left out.
(function () {
    var d = document, root = d.documentElement;
    if (!root) {
        return '';
    }
    var sx = window.scrollX, sy = window.scrollY;
    var out = [];
    var range = d.createRange();
    function n(v) {
        return Math.round(v * 100) / 100;
    }
    function box(kind, r) {
        return kind + '\t' + n(r.left + sx) + '\t' + n(r.top + sy) + '\t' + n(r.right - r.left) + '\t' +
            n(r.bottom - r.top);
    }
    function visibleRects(node, start, end) {
        range.setStart(node, start);
        range.setEnd(node, end);
        var rects = range.getClientRects(), kept = [];
        for (var i = 0; i < rects.length; ++i) {
            if (rects[i].width > 0 && rects[i].height > 0) {
                kept.push(rects[i]);
            }
        }
        return kept;
    }
    // Two boxes on one line: they overlap across the line (top to bottom, or left to right when vertical).
    function sameLine(a, b, vertical) {
        return vertical ? Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0
                        : Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0;
    }
    function word(r, vertical, text) {
        out.push(box('W', r) + '\t' + (vertical ? 1 : 0) + '\t' + text);
    }
    // A run that breaks across lines, cut character by character into one part per line. A character that has
    // no box of its own (a first letter drawn apart, as a drop capital) stays with the part beside it.
    function wordByLines(node, start, end, vertical) {
        var text = node.data, partStart = start, part = null;
        for (var i = start; i < end;) {
            var next = i + (text.codePointAt(i) > 0xFFFF ? 2 : 1);
            var rects = visibleRects(node, i, next);
            if (rects.length) {
                var r = rects[0];
                if (part && !sameLine(part, r, vertical)) {
                    word(part, vertical, text.slice(partStart, i));
                    part = null;
                    partStart = i;
                }
                if (!part) {
                    part = {left: r.left, top: r.top, right: r.right, bottom: r.bottom};
                } else {
                    part.left = Math.min(part.left, r.left);
                    part.top = Math.min(part.top, r.top);
                    part.right = Math.max(part.right, r.right);
                    part.bottom = Math.max(part.bottom, r.bottom);
                }
            }
            i = next;
        }
        if (part) {
            word(part, vertical, text.slice(partStart, end));
        }
    }
    var skipped = {SCRIPT: 1, STYLE: 1, NOSCRIPT: 1, TEMPLATE: 1, TITLE: 1, HEAD: 1};
    var walker = d.createTreeWalker(root, NodeFilter.SHOW_TEXT, {
        acceptNode: function (node) {
            var parent = node.parentElement;
            if (!parent || skipped[parent.tagName.toUpperCase()]) {
                return NodeFilter.FILTER_REJECT;
            }
            return NodeFilter.FILTER_ACCEPT;
        }
    });
    var styles = new Map();
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        var parent = node.parentElement, style = styles.get(parent);
        if (!style) {
            style = getComputedStyle(parent);
            styles.set(parent, style);
        }
        // Hidden text, or text of an element that is not drawn (display: none), has no place on the page.
        if (style.visibility !== 'visible' || !parent.getClientRects().length) {
            continue;
        }
        var vertical = /^(vertical|sideways)/.test(style.writingMode);
        var tokens = /\S+/g, match;
        while ((match = tokens.exec(node.data)) !== null) {
            var start = match.index, end = start + match[0].length;
            var rects = visibleRects(node, start, end);
            if (rects.length === 1) {
                word(rects[0], vertical, match[0]);
            } else {
                wordByLines(node, start, end, vertical);
            }
        }
    }
    var links = d.querySelectorAll('a[href], area[href]');
    for (var l = 0; l < links.length; ++l) {
        var href = links[l].href;
        if (!href || /\s/.test(href)) {
            continue;
        }
        var linkRects = links[l].getClientRects();
        for (var k = 0; k < linkRects.length; ++k) {
            if (linkRects[k].width > 0 && linkRects[k].height > 0) {
                out.push(box('L', linkRects[k]) + '\t' + href);
            }
        }
    }
    var anchors = d.querySelectorAll('[id], a[name]');
    for (var a = 0; a < anchors.length; ++a) {
        var name = anchors[a].id || anchors[a].getAttribute('name');
        if (name && !/[\t\n\r]/.test(name)) {
            out.push('A\t' + n(anchors[a].getBoundingClientRect().top + sy) + '\t' + name);
        }
    }
    return out.join('\n');
})
