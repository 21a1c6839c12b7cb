// Fits a document that is one picture and no text (a cover, a page of a picture book, an SVG or bitmap spine
// item) to the printed page: the picture alone, as large as the page's printable area allows, keeping its
// proportions, centred, on the page's own background (white for a bare picture file, whose viewer's dark
// surround is not the book's). A document with text, or with more than one picture, is left as it is. Answers
// whether it fitted one.
(function () {
    var d = document, root = d.documentElement;
    if (!root) {
        return false;
    }
    var htmlNs = 'http://www.w3.org/1999/xhtml';
    var bare = /^image\//.test(d.contentType) && !(root instanceof SVGSVGElement);
    var fit = function (picture) {
        if (picture instanceof SVGSVGElement && !picture.getAttribute('viewBox')) {
            var box = picture.getBoundingClientRect();
            var w = parseFloat(picture.getAttribute('width')) || box.width;
            var h = parseFloat(picture.getAttribute('height')) || box.height;
            if (w > 0 && h > 0) {
                picture.setAttribute('viewBox', '0 0 ' + w + ' ' + h);
            }
        }
        picture.style.cssText += ';display:block !important;position:fixed !important;left:0 !important;' +
            'top:0 !important;width:100vw !important;height:100vh !important;max-width:none !important;' +
            'max-height:none !important;margin:0 !important;padding:0 !important;border:0 !important;' +
            'object-fit:contain !important;transform:none !important';
    };
    if (root instanceof SVGSVGElement) {
        fit(root);
        return true;
    }
    var body = d.body;
    if (!body || body.innerText.replace(/\s+/g, '') !== '') {
        return false;
    }
    var candidates = body.querySelectorAll('img, svg, canvas, video, object, embed');
    var pictures = [];
    for (var i = 0; i < candidates.length; ++i) {
        var inside = false;
        for (var j = 0; j < pictures.length; ++j) {
            inside = inside || pictures[j].contains(candidates[i]);
        }
        if (!inside) {
            pictures.push(candidates[i]);
        }
    }
    if (pictures.length !== 1) {
        return false;
    }
    var background = getComputedStyle(body).backgroundColor;
    if (bare || background === 'rgba(0, 0, 0, 0)') {
        background = bare ? '#fff' : getComputedStyle(root).backgroundColor;
    }
    var style = d.createElementNS(htmlNs, 'style');
    style.textContent = 'html,body{margin:0 !important;padding:0 !important;overflow:hidden !important;' +
        'height:100vh !important;background:' + (bare ? '#fff' : 'transparent') + ' !important}' +
        'body>*{visibility:hidden}';
    (d.head || root).appendChild(style);
    root.style.background = background;
    fit(pictures[0]);
    pictures[0].style.visibility = 'visible';
    return true;
})
