// The values the binding gives, against the C++ library's (value_digest), the canonical
// files' sums, and figures and indexes computed here from the arrays.
mod common;

use std::collections::BTreeMap;

use common::{scratch, sha256_hex, sha256_of_doubles, value_digest};
use instgen::{
    canonical_files, limits, stats_generated, types, verify, Eol, GenerateOptions, Instance,
    InstanceName, Values, VerifyOptions, WriteOptions,
};

#[test]
fn sha256_of_known_inputs() {
    let cases: [(&[u8], &str); 3] = [
        (b"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"),
        (b"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"),
        (
            b"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
        ),
    ];
    for (input, expected) in cases {
        assert_eq!(sha256_hex(input), expected);
    }
    // Fed in pieces that straddle the 64-byte blocks, the same as whole.
    let long: Vec<u8> = (0..1000u32).map(|i| (i * 7 % 251) as u8).collect();
    let mut h = common::Sha256::new();
    for piece in long.chunks(37) {
        h.update(piece);
    }
    assert_eq!(h.hex(), sha256_hex(&long));
}

fn canonical_sha256(name: &str) -> &'static str {
    canonical_files().into_iter().find(|f| f.name == name).expect(name).sha256
}

/// For the smallest and the largest kind of canonical file: the arrays generated and those
/// loaded from the file written through the binding are the C++ library's to the bit, and
/// the file is the canonical one.
#[test]
fn values_and_files_are_the_libraries() {
    let dir = scratch("values_and_files");
    for (type_, n, instance) in [("I", 3000, 1), ("IV", 5000, 10)] {
        let name = InstanceName::new(type_, n, instance).file_name().unwrap();
        let (weights, pairs) = value_digest(type_, n, instance);
        let generated = Instance::generate(type_, n, instance).unwrap();
        assert_eq!(sha256_of_doubles(generated.weights()), weights, "{}: generated weights", name);
        assert_eq!(sha256_of_doubles(generated.pairs()), pairs, "{}: generated pairs", name);

        let path = dir.join(&name);
        generated.write(&path, &WriteOptions::new(type_)).unwrap();
        assert_eq!(
            sha256_hex(&std::fs::read(&path).unwrap()),
            canonical_sha256(&name),
            "{} written",
            name
        );
        let loaded = Instance::load(&path).unwrap();
        assert_eq!(loaded.n(), n as usize);
        assert_eq!(sha256_of_doubles(loaded.weights()), weights, "{}: loaded weights", name);
        assert_eq!(sha256_of_doubles(loaded.pairs()), pairs, "{}: loaded pairs", name);
        std::fs::remove_file(&path).unwrap();
    }
}

/// The canonical list is the one the repository records (lib/canonical.sha256 and .sizes),
/// and each name reads back as what it names.
#[test]
fn canonical_list_is_the_recorded_one() {
    let lib = std::path::Path::new(env!("CARGO_MANIFEST_DIR")).join("../../../lib");
    let mut recorded: BTreeMap<String, (String, u64)> = BTreeMap::new();
    let mut order = Vec::new();
    for line in std::fs::read_to_string(lib.join("canonical.sha256")).unwrap().lines() {
        let (sum, name) = line.split_once("  ").unwrap();
        order.push(name.to_string());
        recorded.insert(name.to_string(), (sum.to_string(), 0));
    }
    for line in std::fs::read_to_string(lib.join("canonical.sizes")).unwrap().lines() {
        if line.starts_with('#') {
            continue;
        }
        let mut fields = line.split_whitespace();
        let bytes: u64 = fields.next().unwrap().parse().unwrap();
        recorded.get_mut(fields.next().unwrap()).unwrap().1 = bytes;
    }
    let files = canonical_files();
    assert_eq!(files.iter().map(|f| f.name).collect::<Vec<_>>(), order);
    for f in &files {
        assert_eq!((f.sha256.to_string(), f.bytes), recorded[f.name], "{}", f.name);
        let parsed = InstanceName::parse(f.name).unwrap();
        assert_eq!((parsed.seed, parsed.codec.as_str()), (parsed.n as u32, "none"), "{}", f.name);
        assert!(types().contains(&parsed.type_.as_str()), "{}", f.name);
        assert_eq!(parsed.file_name().unwrap(), f.name);
    }
}

/// The library linked is the release these crates are of.
#[test]
fn library_is_this_release() {
    assert_eq!(instgen::version(), env!("CARGO_PKG_VERSION"));
}

/// Names with a seed and a codec, both ways.
#[test]
fn names_round_trip() {
    let cases = [
        (InstanceName { seed: 42, ..InstanceName::new("II", 3000, 7) }, "II_3000_7_s42.txt"),
        (
            InstanceName { codec: "zst".into(), ..InstanceName::new("III", 12, 3) },
            "III_12_3.txt.zst",
        ),
        (
            InstanceName { codec: "gz".into(), seed: 0, ..InstanceName::new("IV", 5000, 10) },
            "IV_5000_10_s0.txt.gz",
        ),
    ];
    for (name, text) in cases {
        assert_eq!(name.file_name().unwrap(), text);
        assert_eq!(InstanceName::parse(format!("some/folder/{}", text)).unwrap(), name);
    }
}

/// Index of pair (i, j), i < j, in the upper triangle row by row.
fn triangle_index(n: usize, i: usize, j: usize) -> usize {
    (0..i).map(|r| n - 1 - r).sum::<usize>() + (j - i - 1)
}

/// Every pair by (i, j) and every cell of the matrix, for each type at a few small N.
#[test]
fn pairs_and_matrix_agree_everywhere() {
    for type_ in types() {
        for n in [limits().min_n, 3, 17] {
            let inst = Instance::generate(type_, n, 2).unwrap();
            let n = n as usize;
            assert_eq!(inst.weights().len(), n);
            assert_eq!(inst.pairs().len(), n * (n - 1) / 2);
            let matrix = inst.matrix().unwrap();
            for i in 0..n {
                assert_eq!(matrix[i * n + i], 0.0);
                for j in 0..n {
                    if i == j {
                        continue;
                    }
                    let want = inst.pairs()[triangle_index(n, i.min(j), i.max(j))];
                    assert_eq!(
                        inst.pair(i, j).unwrap().to_bits(),
                        want.to_bits(),
                        "{} {} ({}, {})",
                        type_,
                        n,
                        i,
                        j
                    );
                    assert_eq!(
                        matrix[i * n + j].to_bits(),
                        want.to_bits(),
                        "{} {} [{}][{}]",
                        type_,
                        n,
                        i,
                        j
                    );
                }
            }
        }
    }
}

fn same_values(a: &Instance, b: &Instance) -> bool {
    let bits = |v: &[f64]| v.iter().map(|x| x.to_bits()).collect::<Vec<_>>();
    a.n() == b.n() && bits(a.weights()) == bits(b.weights()) && bits(a.pairs()) == bits(b.pairs())
}

/// Files written with each line end and codec read back, from the file and from its bytes,
/// as the instance written, and verify as OK.
#[test]
fn written_files_load_back() {
    let dir = scratch("written_files");
    for type_ in types() {
        let inst = Instance::generate(type_, 40, 3).unwrap();
        for (eol, codec) in
            [(Eol::Crlf, "none"), (Eol::Lf, "none"), (Eol::Crlf, "zst"), (Eol::Lf, "gz")]
        {
            let name = InstanceName { codec: codec.to_string(), ..InstanceName::new(type_, 40, 3) };
            let path = dir.join(name.file_name().unwrap());
            inst.write(&path, &WriteOptions::new(type_).eol(eol).codec(codec)).unwrap();
            let what = format!("{} ({:?})", path.display(), eol);
            assert!(same_values(&Instance::load(&path).unwrap(), &inst), "{}", what);
            assert!(
                same_values(&Instance::load_with(&path, 1).unwrap(), &inst),
                "{} (1 thread)",
                what
            );
            let bytes = std::fs::read(&path).unwrap();
            assert!(
                same_values(&Instance::load_bytes(&bytes).unwrap(), &inst),
                "{} from bytes",
                what
            );
            let verdict = verify(&path, &VerifyOptions::new()).unwrap();
            assert!(verdict.is_ok(), "{}: {}", what, verdict);
            assert_eq!(verdict.message, "OK");
        }
    }
}

/// The seed and the threads reach the generator: an instance with seed 42 is the file the
/// command writes with --seed 42, on one thread as on all.
#[test]
fn options_reach_the_generator() {
    let dir = scratch("options");
    let out = common::run(
        common::instgen_command()
            .args([
                "generate",
                "-t",
                "III",
                "-n",
                "30",
                "-i",
                "4",
                "--seed",
                "42",
                "--no-progress",
                "-o",
            ])
            .arg(&dir),
    );
    assert!(out.status.success(), "{:?}", out);
    let from_command = Instance::load(dir.join("III_30_4_s42.txt")).unwrap();
    for threads in [1, 0] {
        let options = GenerateOptions::new().seed(42).threads(threads);
        assert!(same_values(
            &Instance::generate_with("III", 30, 4, &options).unwrap(),
            &from_command
        ));
    }
    assert!(!same_values(&Instance::generate("III", 30, 4).unwrap(), &from_command));
}

/// The exact values are those of the file before rounding to two decimals (for the types
/// whose values are not all of two decimals already).
#[test]
fn exact_values_round_to_the_files() {
    let mut rounded = Vec::new();
    for type_ in types() {
        let file = Instance::generate(type_, 60, 1).unwrap();
        let exact =
            Instance::generate_with(type_, 60, 1, &GenerateOptions::new().values(Values::Exact))
                .unwrap();
        let pairs = exact.pairs().iter().zip(file.pairs());
        let values: Vec<(&f64, &f64)> =
            exact.weights().iter().zip(file.weights()).chain(pairs).collect();
        assert!(values.iter().all(|(e, f)| (*e - *f).abs() <= 0.005 + 1e-9), "{}", type_);
        if values.iter().any(|(e, f)| e != f) {
            rounded.push(type_);
        }
    }
    assert!(rounded.contains(&"I"), "the exact values of type I are the rounded ones");
}

/// Figures from the arrays, by the definitions of `instgen stats`: exact sums of hundredths,
/// the population standard deviation.
fn figures(values: &[f64]) -> instgen::ValueStats {
    let k: Vec<i64> = values.iter().map(|v| (v * 100.0).round() as i64).collect();
    let n = k.len() as i128;
    let s: i128 = k.iter().map(|&x| x as i128).sum();
    let q: i128 = k.iter().map(|&x| (x as i128) * (x as i128)).sum();
    instgen::ValueStats {
        count: k.len() as u64,
        sum: s as i64,
        min: *k.iter().min().unwrap(),
        max: *k.iter().max().unwrap(),
        mean: s as f64 / (100.0 * n as f64),
        std: ((n * q - s * s) as f64).sqrt() / (100.0 * n as f64),
        negative: k.iter().filter(|&&x| x < 0).count() as u64,
        zero: k.iter().filter(|&&x| x == 0).count() as u64,
        positive: k.iter().filter(|&&x| x > 0).count() as u64,
    }
}

#[test]
fn stats_are_the_figures_of_the_values() {
    for type_ in types() {
        for (n, instance) in [(2, 1), (250, 9)] {
            let inst = Instance::generate(type_, n, instance).unwrap();
            let stats = inst.stats().unwrap();
            assert_eq!(
                stats_generated(type_, n, instance, None).unwrap(),
                stats,
                "{} {} {}",
                type_,
                n,
                instance
            );
            assert_eq!(stats.n, n as usize);
            for (got, values) in [(stats.weights, inst.weights()), (stats.pairs, inst.pairs())] {
                let want = figures(values);
                let close = (got.std - want.std).abs() <= 1e-12 * want.std.max(1.0);
                assert!(close, "{} {}: std {} for {}", type_, n, got.std, want.std);
                assert_eq!(
                    instgen::ValueStats { std: want.std, ..got },
                    want,
                    "{} {} {}",
                    type_,
                    n,
                    instance
                );
            }
        }
    }
    let seeded = stats_generated("I", 100, 1, Some(7)).unwrap();
    let options = GenerateOptions::new().seed(7);
    assert_eq!(seeded, Instance::generate_with("I", 100, 1, &options).unwrap().stats().unwrap());
}
