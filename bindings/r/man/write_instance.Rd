\name{write_instance}
\alias{write_instance}
\title{Writes an instance file}
\description{
Writes the instance as the generator programs write a file of its type, byte for byte.
The file at \code{path} is replaced as a whole: readers of the old one are never cut short,
and a file that cannot be written whole is not left behind.
}
\usage{
write_instance(inst, path, eol = "crlf", compress = "none", type = inst$type,
               level = NULL)
}
\arguments{
\item{inst}{an instance from \code{generate} or \code{load}.}
\item{path}{the file to write.}
\item{eol}{\code{"crlf"} (the programs' line ends) or \code{"lf"}.}
\item{compress}{\code{"none"}, \code{"zst"} or \code{"gz"}.}
\item{type}{the type whose layout the file takes; needed for an instance loaded from a file
  whose name is not an instance name.}
\item{level}{the codec's level; by default the codec's own.}
}
\value{\code{NULL}, invisibly.}
\examples{
path <- file.path(tempdir(), file_name("IV", 100, 1, compress = "gz"))
write_instance(generate("IV", 100, 1, threads = 1), path, compress = "gz")
load(path)$N
unlink(path)
}
