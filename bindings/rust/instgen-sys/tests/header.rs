// The hand-written declarations against instgen.h itself: every function with its number of
// parameters, every constant with its value, every struct with its fields in order. A
// function added to the header and not declared here, or declared with a parameter too few,
// fails here rather than at a caller's run.
use std::collections::BTreeMap;

fn read(path: &str) -> String {
    let full = std::path::Path::new(env!("CARGO_MANIFEST_DIR")).join(path);
    std::fs::read_to_string(&full).unwrap_or_else(|e| panic!("{}: {}", full.display(), e))
}

/// C without its comments, on one line.
fn without_comments(c: &str) -> String {
    let mut out = String::new();
    let mut rest = c;
    while let Some(start) = rest.find("/*") {
        out.push_str(&rest[..start]);
        rest = &rest[start + rest[start..].find("*/").unwrap() + 2..];
    }
    out.push_str(rest);
    out.lines().filter(|l| !l.trim_start().starts_with('#')).collect::<Vec<_>>().join(" ")
}

fn words(s: &str) -> impl Iterator<Item = &str> {
    s.split(|c: char| !(c.is_alphanumeric() || c == '_')).filter(|w| !w.is_empty())
}

/// name -> number of parameters, of the functions in `text` declared as `marker ... name(...)`.
fn functions(text: &str, marker: &str) -> BTreeMap<String, usize> {
    let mut found = BTreeMap::new();
    for decl in text.split(marker).skip(1) {
        let open = decl.find('(').unwrap();
        let name = words(&decl[..open]).last().unwrap().to_string();
        let params = &decl[open + 1..open + decl[open..].find(')').unwrap()];
        // Rust's lists may end in a comma.
        let count =
            params.split(',').filter(|p| !p.trim().is_empty() && p.trim() != "void").count();
        found.insert(name, count);
    }
    found
}

/// INSTGEN_* name -> value, of `NAME = VALUE` in C enums and `const NAME: T = VALUE;` here.
fn constants(text: &str, c: bool) -> BTreeMap<String, i64> {
    let mut found = BTreeMap::new();
    let mut rest = text;
    while let Some(at) = rest.find("INSTGEN_") {
        rest = &rest[at..];
        let name: String = rest.chars().take_while(|c| c.is_alphanumeric() || *c == '_').collect();
        let after = rest[name.len()..].trim_start();
        let after = if c {
            after
        } else {
            after.split_once(':').map_or("", |(_, t)| t.split_once('=').map_or("", |(_, v)| v))
        };
        let after = if c { after.strip_prefix('=').unwrap_or("") } else { after };
        let value: String =
            after.trim_start().chars().take_while(|c| c.is_ascii_digit() || *c == '-').collect();
        if let Ok(v) = value.parse() {
            found.insert(name.clone(), v);
        }
        rest = &rest[name.len()..];
    }
    found
}

/// INSTGEN_* name -> value, of the header's `#define NAME (VALUE)` with a number.
fn defines(raw: &str) -> BTreeMap<String, i64> {
    raw.lines()
        .filter_map(|l| l.strip_prefix("#define INSTGEN_"))
        .filter_map(|l| {
            let (name, value) = l.split_once(' ')?;
            let value = value.trim().trim_start_matches('(').trim_end_matches(')');
            Some((format!("INSTGEN_{}", name), value.parse().ok()?))
        })
        .collect()
}

/// struct name -> its fields in order, of `struct NAME { ... }`.
fn structs(text: &str) -> BTreeMap<String, Vec<String>> {
    let mut found = BTreeMap::new();
    for piece in text.split("struct ").skip(1) {
        let (head, body) = match piece.split_once('{') {
            Some(x) if !x.0.contains(';') && !x.0.contains('(') => x,
            _ => continue,
        };
        let body = &body[..body.find('}').unwrap()];
        let fields = if text.contains("pub fn") {
            body.split(',')
                .filter_map(|f| f.split(':').next())
                .flat_map(words)
                .filter(|w| *w != "pub")
                .map(String::from)
                .collect()
        } else {
            body.split(';')
                .flat_map(|f| f.split(',').map(|d| words(d).last().unwrap_or("").to_string()))
                .filter(|w| !w.is_empty())
                .collect()
        };
        let name = words(head).last().unwrap().to_string();
        if !name.starts_with('_') {
            found.insert(name, fields);
        }
    }
    found
}

#[test]
fn declarations_match_the_header() {
    let header = without_comments(&read("../../../include/instgen/instgen.h"));
    let ours = read("src/lib.rs");
    let ours: String =
        ours.lines().filter(|l| !l.trim_start().starts_with("//")).collect::<Vec<_>>().join(" ");
    let c_functions = functions(&header, "INSTGEN_C_API");
    assert!(c_functions.len() > 20, "{:?}", c_functions);
    assert_eq!(functions(&ours, "pub fn"), c_functions);
    let mut c_constants = constants(&header, true);
    assert!(c_constants.len() >= 14, "{:?}", c_constants);
    c_constants.extend(defines(&read("../../../include/instgen/instgen.h")));
    assert!(c_constants.contains_key("INSTGEN_DEFAULT_LEVEL"), "{:?}", c_constants);
    assert_eq!(constants(&ours, false), c_constants);
    let c_structs: BTreeMap<_, _> =
        structs(&header).into_iter().filter(|(_, f)| !f.is_empty()).collect();
    let our_structs: BTreeMap<_, _> =
        structs(&ours).into_iter().filter(|(_, f)| f.iter().all(|w| !w.starts_with('_'))).collect();
    assert_eq!(our_structs, c_structs);
}
