# Sphinx's settings for the project's site: docs/, the README and the changelog as pages
# (MyST), the Python module's reference from its docstrings (autodoc), and the pages of the
# instances table, generate and verify. site/CMakeLists.txt lays out the source folder, runs
# Doxygen and TypeDoc for the C++, C and JavaScript references beside these pages, and passes
# the settings below.
import os
import re

project = 'instgen'
version = release = os.environ['INSTGEN_VERSION']
# The holder as the license names it.
with open(os.path.join(os.environ['INSTGEN_SOURCE_DIR'], 'LICENSE'), encoding='utf-8') as f:
    copyright = re.search(r'^Copyright \(c\) (.+)$', f.read(), re.M).group(1)

extensions = ['myst_parser', 'sphinx.ext.autodoc']
source_suffix = {'.md': 'markdown', '.rst': 'restructuredtext'}
root_doc = 'index'
# The source folder links the repository's scripts and examples in, for the docs' links to
# them (which become downloads): only these are pages.
include_patterns = ['*.md', '*.rst', 'docs/**', 'api/**']
# The docs link to each other's headings by their GitHub slugs (#same-bytes-everywhere).
myst_heading_anchors = 4

autodoc_member_order = 'bysource'
autodoc_typehints = 'signature'

html_theme = 'alabaster'
html_title = f'instgen {release}'
html_static_path = [os.environ['INSTGEN_SITE_STATIC']]
html_css_files = ['site.css']
# At the site's top: the service worker's scope is its folder, and it answers the downloads of
# the generate page there.
html_extra_path = [os.environ['INSTGEN_SITE_ROOT']]
html_theme_options = {'description': 'Benchmark instance files, byte for byte', 'fixed_sidebar': False,
                      'page_width': '95%'}
html_copy_source = False
html_show_sourcelink = False

# Docstrings are plain text, written for help(): what reStructuredText would take as markup
# (2**32, a trailing underscore) is text, and `name` is code, as it is meant there.
_MARKUP = re.compile(r'(\*|\|)|(?<=\w)_(?=\W|$)')
_CODE = re.compile(r'(?<!`)`([^`\n]+)`(?!`)')


def plain_docstring(app, what, name, obj, options, lines):
    for i, line in enumerate(lines):
        if line.lstrip().startswith(('>>>', '...')):
            continue
        pieces = _CODE.split(line)
        # Odd pieces are the code spans, even ones the text between them.
        lines[i] = ''.join(f'``{p}``' if k % 2 else _MARKUP.sub(r'\\\g<0>', p) for k, p in enumerate(pieces))


def setup(app):
    app.connect('autodoc-process-docstring', plain_docstring)
