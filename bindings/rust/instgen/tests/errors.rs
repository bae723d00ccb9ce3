// Errors and verdicts as the binding gives them, against what the `instgen` command says of
// the same files (its messages are the C++ library's).
mod common;

use common::{instgen_command, run, scratch};
use instgen::{
    limits, verify, Error, GenerateOptions, Instance, InstanceName, Status, Values, VerdictKind,
    VerifyOptions, WriteOptions,
};

/// The fields of an error make its message, as the library composes them.
fn assert_consistent(e: &Error) {
    let want = match (e.path(), e.line()) {
        (Some(p), Some(l)) => format!("{}: line {}: {}", p.display(), l, e.reason()),
        (Some(p), None) => format!("{}: {}", p.display(), e.reason()),
        (None, None) => e.reason().to_string(),
        (None, Some(l)) => panic!("line {} without a path: {:?}", l, e),
    };
    assert_eq!(e.message(), want, "{:?}", e);
    assert_eq!(e.to_string(), e.message());
    assert!(!e.reason().is_empty(), "{:?}", e);
}

#[test]
fn invalid_arguments() {
    let l = limits();
    let generate = |t: &str, n: i32, i: i32| Instance::generate(t, n, i).unwrap_err();
    let inst = Instance::generate("I", 5, 1).unwrap();
    let mut small = vec![0.0; 24];
    let exact =
        Instance::generate_with("I", 5, 1, &GenerateOptions::new().values(Values::Exact)).unwrap();
    let unwritten = scratch("invalid_arguments").join("I_5_1.txt");
    // (error, a word its reason must hold)
    let cases: Vec<(Error, String)> = vec![
        (generate("V", 3000, 1), "V".into()),
        (generate("", 3000, 1), "type".into()),
        (generate("I\0I", 3000, 1), "NUL".into()),
        (generate("I", l.min_n - 1, 1), (l.min_n - 1).to_string()),
        (generate("I", l.max_n + 1, 1), (l.max_n + 1).to_string()),
        (generate("I", 3000, 0), "0".into()),
        (generate("I", 3000, l.max_instance + 1), (l.max_instance + 1).to_string()),
        (inst.pair(2, 2).unwrap_err(), "2".into()),
        (inst.pair(0, 5).unwrap_err(), "5".into()),
        (inst.pair(usize::MAX, 0).unwrap_err(), "".into()),
        (inst.matrix_into(&mut small).unwrap_err(), "".into()),
        (exact.stats().unwrap_err(), "two decimals".into()),
        (inst.write(&unwritten, &WriteOptions::new("V")).unwrap_err(), "V".into()),
        (inst.write(&unwritten, &WriteOptions::new("I").codec("rar")).unwrap_err(), "rar".into()),
        (InstanceName::parse("notes.txt").unwrap_err(), "".into()),
        (verify("notes.txt", &VerifyOptions::new()).unwrap_err(), "not an instance name".into()),
        (verify("I_5_1.txt", &VerifyOptions::new().type_("VI")).unwrap_err(), "VI".into()),
    ];
    for (e, word) in &cases {
        assert_eq!(e.status(), Status::Invalid, "{:?}", e);
        assert_eq!(e.status().name(), "INSTGEN_E_INVALID");
        assert_eq!((e.line(), e.errno()), (None, None), "{:?}", e);
        assert!(e.reason().contains(word.as_str()), "{:?} should name {:?}", e, word);
        assert_consistent(e);
    }
    assert!(!unwritten.exists());
}

/// Files that cannot be loaded: the binding's error is the command's message, field by field.
#[test]
fn load_errors_are_the_libraries() {
    let dir = scratch("load_errors");
    let inst = Instance::generate("I", 10, 1).unwrap();
    inst.write(dir.join("I_10_1.txt"), &WriteOptions::new("I")).unwrap();
    let good = std::fs::read(dir.join("I_10_1.txt")).unwrap();
    let damaged = |at: usize, byte: u8| {
        let mut b = good.clone();
        b[at] = byte;
        b
    };
    // (file name, bytes or None for no file, status, a line at fault, an errno)
    let cases: Vec<(&str, Option<Vec<u8>>, Status, bool, bool)> = vec![
        ("missing.txt", None, Status::Io, false, true),
        ("notes.txt", Some(b"hello\r\n".to_vec()), Status::Format, true, false),
        ("empty.txt", Some(Vec::new()), Status::Format, true, false),
        ("weight.txt", Some(damaged(61, b'x')), Status::Format, true, false),
        ("cut.txt", Some(good[..good.len() - 40].to_vec()), Status::Format, true, false),
        // The name says N = 12, the header 10.
        ("I_12_1.txt", Some(good.clone()), Status::Format, true, false),
        ("bad.txt.zst", Some(vec![0x28, 0xb5, 0x2f, 0xfd, 1, 2, 3]), Status::Format, true, false),
    ];
    for (name, bytes, status, has_line, has_errno) in &cases {
        if let Some(b) = bytes {
            std::fs::write(dir.join(name), b).unwrap();
        }
        let e = Instance::load(dir.join(name)).unwrap_err();
        assert_eq!(e.status(), *status, "{}: {:?}", name, e);
        assert_eq!(e.path(), Some(dir.join(name).as_path()), "{}", name);
        assert_eq!(e.line().is_some(), *has_line, "{}: {:?}", name, e);
        assert_eq!(e.errno(), if *has_errno { Some(2) } else { None }, "{}: {:?}", name, e);
        assert_consistent(&e);
        let out = run(instgen_command().current_dir(&dir).args(["stats", name]));
        assert!(!out.status.success(), "{}", name);
        let said = String::from_utf8_lossy(&out.stderr);
        let relative =
            format!("{}", e.message().strip_prefix(&format!("{}/", dir.display())).unwrap());
        assert_eq!(said.trim_end(), format!("instgen: {}", relative), "{}", name);
        // From the bytes, named as the file, the same failure.
        if let Some(b) = bytes {
            let from_bytes = Instance::load_bytes_named(b, name).unwrap_err();
            assert_eq!(
                (from_bytes.status(), from_bytes.message()),
                (*status, relative.as_str()),
                "{}",
                name
            );
        }
    }
    let e = Instance::load_bytes(b"hello\r\n").unwrap_err();
    assert_eq!((e.status(), e.line()), (Status::Format, Some(1)));
}

/// Damaged copies of a file: the verdict has the line and the message `instgen verify` prints.
#[test]
fn verdicts_are_the_commands() {
    let dir = scratch("verdicts");
    let inst = Instance::generate("II", 12, 3).unwrap();
    let path = dir.join("II_12_3.txt");
    inst.write(&path, &WriteOptions::new("II")).unwrap();
    let good = std::fs::read(&path).unwrap();
    let with = |f: &dyn Fn(&mut Vec<u8>)| {
        let mut b = good.clone();
        f(&mut b);
        b
    };
    let last = good.len() - 1;
    // (what was done, bytes, verdict, whole copies before the fault)
    let cases: Vec<(&str, Vec<u8>, VerdictKind, i32)> = vec![
        ("as written", good.clone(), VerdictKind::Ok, 1),
        ("a digit of the header", with(&|b| b[0] = b'2'), VerdictKind::Differs, 0),
        ("a digit of a pair", with(&|b| b[good.len() / 2] ^= 1), VerdictKind::Differs, 0),
        ("a blank in a weight line", with(&|b| b[5] = b'0'), VerdictKind::Differs, 0),
        ("the last line end", with(&|b| b[last] = b'\r'), VerdictKind::Differs, 0),
        (
            "one line end without CR",
            with(&|b| {
                b.remove(2);
            }),
            VerdictKind::Differs,
            0,
        ),
        ("cut short", good[..good.len() / 3].to_vec(), VerdictKind::Truncated, 0),
        ("empty", Vec::new(), VerdictKind::Truncated, 0),
        ("two copies", [good.clone(), good.clone()].concat(), VerdictKind::Repeated, 2),
        (
            "a copy and a half",
            [good.clone(), good[..40].to_vec()].concat(),
            VerdictKind::Truncated,
            1,
        ),
    ];
    for (what, bytes, kind, copies) in &cases {
        std::fs::write(&path, bytes).unwrap();
        let verdict = verify(&path, &VerifyOptions::new()).unwrap();
        let out = run(instgen_command().arg("verify").arg(&path));
        let said = String::from_utf8_lossy(&out.stdout);
        let first = said.lines().next().unwrap_or("");
        assert_eq!(first, format!("{}: {}", path.display(), verdict.message), "{}", what);
        assert_eq!(verdict.kind, *kind, "{}: {}", what, verdict);
        assert_eq!(out.status.success(), verdict.is_ok(), "{}", what);
        let line = verdict
            .message
            .split("line ")
            .nth(1)
            .map(|s| s.split(':').next().unwrap().parse::<u64>().unwrap());
        if verdict.kind != VerdictKind::Repeated {
            assert_eq!(verdict.line, line, "{}: {}", what, verdict);
        }
        assert_eq!(verdict.copies, *copies, "{}", what);
    }
    // Told what to expect, a file of another instance, or with LF line ends where CR LF are
    // asked for, is at fault: as the command's options say.
    let lf = dir.join("lf").join("II_12_3.txt");
    std::fs::create_dir_all(lf.parent().unwrap()).unwrap();
    inst.write(&lf, &WriteOptions::new("II").eol(instgen::Eol::Lf)).unwrap();
    std::fs::write(&path, &good).unwrap();
    let cases: Vec<(VerifyOptions, Vec<&str>, &std::path::Path, VerdictKind)> = vec![
        (VerifyOptions::new().instance(4), vec!["-i", "4"], &path, VerdictKind::Differs),
        (VerifyOptions::new().seed(7), vec!["-s", "7"], &path, VerdictKind::Differs),
        (VerifyOptions::new().type_("I"), vec!["-t", "I"], &path, VerdictKind::Differs),
        (VerifyOptions::new().n(13), vec!["-n", "13"], &path, VerdictKind::Differs),
        (VerifyOptions::new().threads(1), vec!["-j", "1"], &lf, VerdictKind::Ok),
        (VerifyOptions::new().eol(instgen::Eol::Crlf), vec!["--exact"], &lf, VerdictKind::Differs),
    ];
    for (options, args, file, kind) in &cases {
        let verdict = verify(file, options).unwrap();
        let out = run(instgen_command().arg("verify").args(args).arg(file));
        let said = String::from_utf8_lossy(&out.stdout);
        let want = format!("{}: {}", file.display(), verdict);
        assert_eq!(said.lines().next(), Some(want.as_str()), "{:?}", args);
        assert_eq!(verdict.kind, *kind, "{:?}: {}", args, verdict);
    }
}

/// Paths are passed as the bytes they are: a folder whose name is not UTF-8 is written to and
/// read from, and an error gives back the very path it was given; one with a NUL inside is
/// refused before the library sees it.
#[test]
fn paths_are_bytes() {
    use std::ffi::OsStr;
    use std::os::unix::ffi::OsStrExt;
    let dir = scratch("paths").join(OsStr::from_bytes(b"caf\xe9 \xff"));
    std::fs::create_dir_all(&dir).unwrap();
    let inst = Instance::generate("I", 10, 1).unwrap();
    let path = dir.join("I_10_1.txt");
    inst.write(&path, &WriteOptions::new("I")).unwrap();
    assert_eq!(Instance::load(&path).unwrap().pairs(), inst.pairs());
    assert!(verify(&path, &VerifyOptions::new()).unwrap().is_ok());

    let missing = dir.join("I_10_2.txt");
    let e = Instance::load(&missing).unwrap_err();
    assert_eq!((e.status(), e.path(), e.errno()), (Status::Io, Some(missing.as_path()), Some(2)));
    let verdict = verify(&missing, &VerifyOptions::new()).unwrap();
    assert_eq!(
        (verdict.kind, verdict.errno, verdict.line),
        (VerdictKind::Unreadable, Some(2), None)
    );
    // The command, for a file that is not there, says so as an error of its own.
    let out = run(instgen_command().arg("verify").arg(&missing));
    let want =
        [b"instgen: ", missing.as_os_str().as_bytes(), b": ", verdict.message.as_bytes(), b"\n"]
            .concat();
    assert_eq!(String::from_utf8_lossy(&out.stderr), String::from_utf8_lossy(&want));
    assert_eq!(out.stderr, want);

    for e in [
        Instance::load(dir.join("I_10\01.txt")).unwrap_err(),
        inst.write(dir.join("a\0b"), &WriteOptions::new("I")).unwrap_err(),
        verify(dir.join("\0"), &VerifyOptions::new()).unwrap_err(),
    ] {
        assert_eq!(e.status(), Status::Invalid, "{:?}", e);
        assert!(e.reason().contains("NUL"), "{:?}", e);
    }
}

/// The last error is the calling thread's, and an instance is shared by threads as it is.
#[test]
fn threads_keep_their_own_errors() {
    let inst = Instance::generate("III", 50, 2).unwrap();
    std::thread::scope(|s| {
        for t in 0..4usize {
            let inst = &inst;
            s.spawn(move || {
                let bad = format!("T{}", t);
                for round in 0..200usize {
                    let e = Instance::generate(&bad, 100, 1).unwrap_err();
                    assert!(e.reason().contains(&bad), "thread {} round {}: {:?}", t, round, e);
                    let (i, j) = (round % 50, (round + t + 1) % 50);
                    if i != j {
                        assert_eq!(inst.pair(i, j).unwrap(), inst.pair(j, i).unwrap());
                    }
                    assert_eq!(inst.weights().len(), 50);
                }
            });
        }
    });
}
