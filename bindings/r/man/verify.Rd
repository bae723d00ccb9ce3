\name{verify}
\alias{verify}
\title{Checks a file against the instance it should hold}
\description{
Checks the file at \code{path} as \code{instgen verify} does, against the instance its name
gives unless the arguments give it.
}
\usage{
verify(path, type = NULL, n = NULL, instance = NULL, seed = NULL, eol = NULL,
       threads = 0L)
}
\arguments{
\item{path}{the file.}
\item{type, n, instance, seed}{the instance expected; each not given is taken from the
  file's name.}
\item{eol}{\code{"crlf"} or \code{"lf"}; by default the file's own line end.}
\item{threads}{threads to use; 0 takes one per core the process may run on.}
}
\value{
A list: \code{kind} (\code{"ok"}, \code{"differs"}, \code{"truncated"}, \code{"repeated"}
or \code{"unreadable"}), \code{line} (the first line at fault; 0 for \code{"ok"}),
\code{copies} (whole copies before the fault), \code{errno} (the system's error number for
an unreadable file, else 0) and \code{message}: what follows \code{"FILE: "} in
\code{instgen verify}'s report. A verdict is given for any file; an \code{instgen_error}
is raised only when no instance is known to check against.
}
\examples{
path <- file.path(tempdir(), file_name("II", 100, 2))
write_instance(generate("II", 100, 2, threads = 1), path)
verify(path)$kind
writeBin(readBin(path, "raw", 50), path)
verify(path)[c("kind", "line")]
unlink(path)
}
