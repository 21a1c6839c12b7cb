// Where the shown document's words, links and anchors are, in document pixels (the page's own layout, not the
// view's scroll position), for a text layer under the page's picture. One line each, fields split by tabs:
//   W x y width height vertical word   (a word or, where a word breaks across lines, each line's part of it)
//   L x y width height href            (each box of a link, its address as the engine resolved it)
//   A y id                             (where an element with an id, or a named anchor, begins)
//   M font width word                  (a word's width as the page's canvas measured it in a font)
// Widths that earlier pages of the book measured may be given in `window.qmKnownWidths` (font: [word, width,
// word, width...]) so that they are not measured again; they are taken only where the font measures a probe
// sentence as it did then, for the same family name may be another font in another document.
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
    // Two boxes on one line: they overlap across the line (top to bottom, or left to right when vertical) by
    // more than half the narrower one, as the letters of lines set tighter than their font overlap a little.
    function sameLine(a, b, vertical) {
        return vertical ? Math.min(a.right, b.right) - Math.max(a.left, b.left) >
                              Math.min(a.right - a.left, b.right - b.left) / 2
                        : Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) >
                              Math.min(a.bottom - a.top, b.bottom - b.top) / 2;
    }
    function word(r, vertical, text) {
        out.push(box('W', r) + '\t' + (vertical ? 1 : 0) + '\t' + text);
    }
    // A run that breaks across lines (its boxes `rects`), one part per line: the run's boxes on each line (boxes
    // on one line, as a first letter drawn apart and the rest, make one), and where each line's part ends, found
    // by halving with single characters' boxes, trying first where the part would end if characters stood as
    // densely on every line. A character without a box of its own stays with the part before it.
    function wordByLines(node, start, end, vertical, rects) {
        var text = node.data, boxes = [];
        for (var i = 0; i < rects.length; ++i) {
            var r = rects[i], last = boxes[boxes.length - 1];
            if (last && sameLine(last, r, vertical)) {
                last.left = Math.min(last.left, r.left);
                last.top = Math.min(last.top, r.top);
                last.right = Math.max(last.right, r.right);
                last.bottom = Math.max(last.bottom, r.bottom);
            } else {
                boxes.push({left: r.left, top: r.top, right: r.right, bottom: r.bottom});
            }
        }
        // Characters stand about as densely on every line: a part is about as long as its box.
        var along = function (box) {
            return vertical ? box.bottom - box.top : box.right - box.left;
        };
        var total = 0;
        for (var t = 0; t < boxes.length; ++t) {
            total += along(boxes[t]);
        }
        var from = start;
        for (var b = 0; b + 1 < boxes.length; ++b) {
            // Whether the character at `k` stands on a line after this part's.
            var beyond = function (k) {
                var at = visibleRects(node, k, k + (text.codePointAt(k) > 0xFFFF ? 2 : 1));
                return at.length > 0 && !sameLine(at[0], boxes[b], vertical);
            };
            var guess = from + Math.round((end - start) * along(boxes[b]) / total), lo = from + 1, hi = end;
            if (guess >= lo && guess < end && beyond(guess) && !beyond(guess - 1)) {
                lo = hi = guess;
            }
            while (lo < hi) {
                var mid = (lo + hi) >> 1;
                if (mid > lo && text.charCodeAt(mid) >= 0xDC00 && text.charCodeAt(mid) <= 0xDFFF) {
                    --mid;
                }
                if (beyond(mid)) {
                    hi = mid;
                } else {
                    lo = mid + 1;
                }
            }
            if (lo >= end) {
                break;
            }
            word(boxes[b], vertical, text.slice(from, lo));
            from = lo;
        }
        if (boxes.length) {
            word(boxes[b], vertical, text.slice(from, end));
        }
    }
    // One word from its own boxes: one box, or one per line it breaks across. Answers whether it has any.
    function wordOf(node, token, vertical) {
        var rects = visibleRects(node, token.start, token.end);
        if (rects.length === 1) {
            word(rects[0], vertical, token.text);
        } else if (rects.length > 1) {
            wordByLines(node, token.start, token.end, vertical, rects);
        }
        return rects.length > 0;
    }
    // Asking the engine for each word's boxes is most of the walk's time. In plain text of one font and one
    // direction, a line's words stand where their widths put them from the line's starting edge, the spaces
    // between them widened alike (as justified lines are): only the line's box and its last word's box are asked
    // for, the widths come from a canvas in the page's own fonts. A line whose words do not stand where the
    // widths say is walked word by word, and the next line is placed from where its first word was found.
    var canvas = d.createElementNS('http://www.w3.org/1999/xhtml', 'canvas').getContext('2d');
    var fonts = new Map(), canvasFont = '', known = window.qmKnownWidths || {}, probe = 'Sphinx of black quartz.';
    // A font's widths, measured once each or given by earlier pages (when the font measures the probe as it did
    // there), and how many lines its widths placed or failed to place: a font the canvas does not draw as the
    // page does (a family the page resolves otherwise) is soon measured no more. Each width measured is reported.
    function fontOf(name) {
        var font = fonts.get(name);
        if (!font) {
            font = {name: name, widths: new Map(), placed: 0, failed: 0, told: !/[\t\n\r]/.test(name)};
            fonts.set(name, font);
            var given = known.hasOwnProperty(name) ? known[name] : [], at = given.indexOf(probe);
            if (widthIn(font, probe) === given[at + 1] && at >= 0) {
                for (var k = 0; k + 1 < given.length; k += 2) {
                    font.widths.set(given[k], given[k + 1]);
                }
            }
        }
        return font;
    }
    function widthIn(font, text) {
        var width = font.widths.get(text);
        if (width === undefined) {
            if (canvasFont !== font.name) {
                canvas.font = font.name;
                canvasFont = font.name;
            }
            width = canvas.measureText(text).width;
            font.widths.set(text, width);
            if (font.told) {
                out.push('M\t' + font.name + '\t' + width + '\t' + text);
            }
        }
        return width;
    }
    // What the walk needs of an element's style, read once for all its text: whether it is visible and its
    // writing mode; what measuring needs only once some text of the element may be measured. Whether the text
    // is drawn at all (not under an element with display: none) its own boxes say: asking the element for its
    // boxes would cost as much again for every element, and text directly in a display: contents element is
    // drawn though the element has no box.
    var settings = new Map();
    function settingOf(parent) {
        var setting = settings.get(parent);
        if (!setting) {
            var style = getComputedStyle(parent);
            setting = {style: style, shown: style.visibility === 'visible',
                       vertical: /^(vertical|sideways)/.test(style.writingMode), measured: undefined};
            settings.set(parent, setting);
        }
        return setting;
    }
    // Whether the canvas measures the element's text as the page sets it: on horizontal lines, without spacing,
    // case or font features the canvas does not apply. Numerals' variants (old-style, tabular...) change only
    // digits: words without digits are measured all the same.
    function measuredStyle(setting) {
        if (setting.measured === undefined) {
            var style = setting.style, variant = style.fontVariant;
            setting.direction = style.direction;
            setting.justified = style.textAlign === 'justify';
            setting.font = style.fontStyle + ' ' + style.fontWeight + ' ' + style.fontSize + ' ' + style.fontFamily;
            setting.digitsMeasured = variant === 'normal';
            setting.measured = style.writingMode === 'horizontal-tb' && style.textTransform === 'none' &&
                style.letterSpacing === 'normal' && (style.wordSpacing === '0px' || style.wordSpacing === 'normal') &&
                style.fontFeatureSettings === 'normal' && style.fontVariationSettings === 'normal' &&
                style.fontKerning === 'auto' && style.fontStretch === '100%' && style.textRendering === 'auto' &&
                (style.whiteSpace === 'normal' || style.whiteSpace === 'nowrap') &&
                (variant === 'normal' ||
                 /^((lining|oldstyle|proportional|tabular)-nums|slashed-zero| )+$/.test(variant));
        }
        return setting.measured;
    }
    // Words the canvas measures as the page sets them, in the element's direction: of scripts of separate letters
    // left to right; of Hebrew and Arabic letters and punctuation right to left. Other words (and words with
    // digits drawn in numerals the canvas does not draw) have no width here: their lines go word by word, as
    // text of the other direction inside a line may be reordered. `foreignIn` tells whether a text has any such
    // character (a node's whole text is tested first: most have none, and their words need no test of their own).
    // White space of any kind passes, as it lies between words (a no-break space before French punctuation).
    var notSeparateLetters = /[^\s\x21-\x7e\xa1-\xac\xae-\u058f\u2010-\u2027\u2030-\u205e]/;
    var notRightToLeft = new RegExp('[^\\s\\u0590-\\u065f\\u066a-\\u06ef\\u06fa-\\u08ff\\ufb1d-\\ufdff' +
                                    '\\ufe70-\\ufefc.,:;!?\'"()\\[\\]\\xab\\xbb\\u2010-\\u2027\\u2030-\\u205e]');
    function foreignIn(setting, text) {
        return setting.direction === 'rtl' ? notRightToLeft.test(text) :
            notSeparateLetters.test(text) || (!setting.digitsMeasured && /[0-9]/.test(text));
    }
    // Places the node's words by their widths line by line. Answers how many words were placed: the rest, when
    // the font's widths have too often disagreed with the page, go word by word.
    function measuredWords(node, setting, tokens) {
        var text = node.data;
        // Text without letters of those scripts (Devanagari, CJK...) is not asked for its style's details.
        if (tokens.length < 3 || !/[A-Za-z\u00c0-\u08ff]/.test(text) || !measuredStyle(setting) ||
            (setting.direction !== 'ltr' && setting.direction !== 'rtl')) {
            return 0;
        }
        // Text the page does not draw (under an element not shown, or of no size) has no lines and no words.
        var lines = visibleRects(node, 0, text.length);
        if (lines.length === 0) {
            return tokens.length;
        }
        var font = fontOf(setting.font);
        if (font.failed >= 3 && font.failed * 4 > font.placed) {
            return 0;
        }
        var anyForeign = foreignIn(setting, text);
        var sizes = tokens.map(function (token) {
            return anyForeign && foreignIn(setting, token.text) ? NaN : widthIn(font, token.text);
        });
        if (sizes.filter(isFinite).length < 3) {
            return 0;
        }
        var space = widthIn(font, ' ');
        // A line's first word stands at the line's starting edge, unless a space or the end of a word broken at
        // a hyphen or dash comes before it: then its own box says where it starts (`first`). Right to left,
        // lines start at their right edge: the same arithmetic runs on mirrored coordinates (x as -x), turned
        // back when words are placed.
        var rtl = setting.direction === 'rtl';
        var t = 0, first = null, placeFirst = tokens[0].start > 0;
        // The words from `t` on the line `l` one by one, up to the first that starts on a later line: answers
        // that line's number, its first word's box in `first` (or with `placeFirst` when a word broken across
        // lines ended the line).
        function lineByWords(l) {
            first = null;
            placeFirst = false;
            for (; t < tokens.length; ++t) {
                var rects = visibleRects(node, tokens[t].start, tokens[t].end);
                if (rects.length === 0) {
                    continue;
                }
                if (!sameLine(rects[0], lines[l], false)) {
                    for (var later = l + 1; later < lines.length; ++later) {
                        if (sameLine(rects[0], lines[later], false)) {
                            first = rects[0];
                            return later;
                        }
                    }
                    return lines.length;
                }
                if (rects.length === 1) {
                    word(rects[0], false, tokens[t].text);
                    continue;
                }
                wordByLines(node, tokens[t].start, tokens[t].end, false, rects);
                var endLine = rects[rects.length - 1];
                if (sameLine(endLine, lines[l], false)) {
                    continue; // its parts stand apart on this one line
                }
                ++t;
                placeFirst = true;
                for (var next = l + 1; next < lines.length; ++next) {
                    if (sameLine(endLine, lines[next], false)) {
                        return next;
                    }
                }
                return lines.length;
            }
            return lines.length;
        }
        // Places the words from `t` that the line `l` holds by their widths: answers the next line's number, or
        // -1 when they cannot be placed so (counted against the font when the widths disagree with the page).
        function lineOfWords(l) {
            var line = lines[l], left = rtl ? -line.right : line.left, lineEnd = rtl ? -line.left : line.right;
            if (placeFirst) {
                var own = visibleRects(node, tokens[t].start, tokens[t].end);
                if (own.length !== 1 || !sameLine(own[0], line, false)) {
                    return -1;
                }
                first = own[0];
                placeFirst = false;
            }
            if (first) {
                left = rtl ? -first.right : first.left;
                first = null;
            }
            // The line's words: as many as its box holds at their natural widths.
            var room = lineEnd - left, used = sizes[t], last = t;
            while (last + 1 < tokens.length && used + space + sizes[last + 1] <= room + 0.5) {
                ++last;
                used += space + sizes[last];
            }
            if (last - t < 2) {
                return -1;
            }
            // A space after the node's last word stays on its line when more of the line follows.
            var tail = last === tokens.length - 1 && tokens[last].end < text.length ? space : 0;
            var endsAt = function (end) {
                return Math.abs(lineEnd - end) <= 0.5 || Math.abs(lineEnd - tail - end) <= 0.5;
            };
            var stretch = 0, ends = true, broken = null;
            // A line set without stretch whose box ends where the widths end its last word holds those words: a
            // word more or less would move its end by a word. Any other line's last word must stand on the line
            // with its measured width; then the words before it are on the line too.
            if (setting.justified || !endsAt(left + used)) {
                var end = visibleRects(node, tokens[last].start, tokens[last].end);
                if (end.length !== 1 || !sameLine(end[0], line, false) ||
                    Math.abs(end[0].right - end[0].left - sizes[last]) > 0.5) {
                    ++font.failed;
                    return -1;
                }
                var endStart = rtl ? -end[0].right : end[0].left;
                stretch = (endStart - left - (used - sizes[last])) / (last - t);
                if (stretch < -0.5 || (!setting.justified && stretch > 0.5)) {
                    ++font.failed;
                    return -1;
                }
                // Either it ends the line, or the next word is broken after it, at a hyphen or dash, its start on
                // this line.
                ends = endsAt(rtl ? -end[0].left : end[0].right);
            }
            if (!ends) {
                if (rtl) {
                    return -1;
                }
                broken = last + 1 < tokens.length && l + 1 < lines.length ?
                    visibleRects(node, tokens[last + 1].start, tokens[last + 1].end) : [];
                if (broken.length !== 2 || !sameLine(broken[0], line, false) ||
                    !sameLine(broken[1], lines[l + 1], false)) {
                    return -1;
                }
            }
            ++font.placed;
            // The line's words share its top and height, written once.
            var across = '\t' + n(line.top + sy) + '\t', down = '\t' + n(line.bottom - line.top) + '\t0\t';
            for (var x = left, k = t; k <= last; x += sizes[k] + space + stretch, ++k) {
                out.push('W\t' + n((rtl ? -x - sizes[k] : x) + sx) + across + n(sizes[k]) + down + tokens[k].text);
            }
            t = last + 1;
            if (broken) {
                wordByLines(node, tokens[t].start, tokens[t].end, false, broken);
                ++t;
                placeFirst = true;
            }
            return l + 1;
        }
        for (var l = 0; l < lines.length && t < tokens.length;) {
            var next = lineOfWords(l);
            if (next < 0 && font.failed >= 3 && font.failed * 4 > font.placed) {
                return t;
            }
            l = next < 0 ? lineByWords(l) : next;
        }
        return t;
    }
    var skipped = {SCRIPT: 1, STYLE: 1, NOSCRIPT: 1, TEMPLATE: 1, TITLE: 1, HEAD: 1};
    var walker = d.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        var parent = node.parentElement;
        if (!parent || skipped[parent.tagName.toUpperCase()]) {
            continue;
        }
        var tokens = [], tokenPattern = /\S+/g, match;
        while ((match = tokenPattern.exec(node.data)) !== null) {
            tokens.push({start: match.index, end: match.index + match[0].length, text: match[0]});
        }
        // White space between elements is passed over before its element's style is read.
        if (tokens.length === 0) {
            continue;
        }
        var setting = settingOf(parent);
        if (!setting.shown) {
            continue;
        }
        var from = setting.vertical ? 0 : measuredWords(node, setting, tokens);
        // A node whose first word has no box may not be drawn at all (under an element with display: none): then
        // its other words are not asked for. A word of characters of no width (a direction mark, a zero-width
        // space) has no box either, and the words after it have theirs.
        for (var t = from; t < tokens.length; ++t) {
            if (!wordOf(node, tokens[t], setting.vertical) && t === 0 &&
                visibleRects(node, 0, node.data.length).length === 0) {
                break;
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
        // The capture's own marks are no anchors of the book.
        if (name && !/[\t\n\r]/.test(name) && !/^qm-capture-/.test(name)) {
            out.push('A\t' + n(anchors[a].getBoundingClientRect().top + sy) + '\t' + name);
        }
    }
    return out.join('\n');
})
