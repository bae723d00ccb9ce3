\name{generate}
\alias{generate}
\alias{load}
\alias{pair}
\alias{as.matrix.instgen_instance}
\alias{print.instgen_instance}
\alias{instgen_instance}
\alias{instgen_error}
\title{Instances, generated or loaded from their files}
\description{
\code{generate} draws an instance as the generator programs do; \code{load} reads an
instance file (plain, zstd or gzip, CR LF or LF line ends), from a path or from its bytes.
}
\usage{
generate(type, n, instance, seed = n, values = c("file", "exact"), threads = 0L)
load(path, threads = 0L, name = NULL)
pair(inst, i, j)
\method{as.matrix}{instgen_instance}(x, threads = 0L, \dots)
\method{print}{instgen_instance}(x, \dots)
}
\arguments{
\item{type}{the instance type's tag: \code{"I"}, \code{"II"}, \code{"III"} or \code{"IV"}
  (\code{library_info()$types}).}
\item{n}{N, the number of items, in \code{library_info()$min_n} to \code{$max_n}.}
\item{instance}{the instance's number, from 1.}
\item{seed}{the seed of the random stream; the canonical files have \code{seed = n}.}
\item{values}{\code{"file"}: the values as the file holds them (each two-decimal field read
  back), equal to those \code{load} gives for the file; \code{"exact"}: the unrounded ones.}
\item{threads}{threads to use; 0 takes one per core the process may run on.}
\item{path}{a path, or a raw vector holding a file's bytes.}
\item{name}{for bytes: the name that errors give them; when it is an instance name, the
  header's N must agree with it, as with a path.}
\item{inst, x}{an instance from \code{generate} or \code{load}.}
\item{i, j}{two different items, numbered from 1.}
\item{\dots}{not used.}
}
\value{
An object of class \code{instgen_instance}: a list of \code{N}, \code{weights} (the N
weights, a numeric vector), \code{pairs} (the N(N-1)/2 pair values of the upper triangle row
by row: pairs (1,2) .. (1,N), (2,3) ..), \code{type} (the type's tag; \code{NA} for a file
whose name is not an instance name) and \code{handle}, the library's instance they
read. \code{as.matrix} gives the full symmetric N x N matrix with zeros on the
diagonal; \code{pair} the value of items \code{i} and \code{j}.

The vectors read the library's instance, without a copy; a vector that R code
changes becomes a copy of its own. The functions that need the library's instance
(\code{write_instance}, \code{stats}, \code{pair}) refuse an object whose vectors were
changed, as they do one restored with \code{readRDS}; \code{as.matrix} of such an object is
made from its \code{pairs}.
}
\section{Errors}{
A failure of the library is raised as a condition of class
\code{c("instgen_error", "error", "condition")} whose message is the library's
(\code{"path: line L: reason"}, \code{"path: reason"} or the reason alone), with the fields
\code{status} (\code{"INSTGEN_E_INVALID"}, \code{"INSTGEN_E_IO"},
\code{"INSTGEN_E_FORMAT"}, \code{"INSTGEN_E_UNSUPPORTED"}, \code{"INSTGEN_E_NO_MEMORY"},
\code{"INSTGEN_E_INTERNAL"}), \code{path} (\code{""} when no file is concerned),
\code{line} (the first line at fault; 0 when none), \code{reason} and \code{errno} (the
system's error number; 0 when none). Arguments of the wrong shape (a vector where one
value is needed) are plain R errors.
}
\examples{
inst <- generate("I", 100, 1, threads = 1)
inst$N
summary(inst$weights)
m <- as.matrix(inst)
stopifnot(m[1, 2] == pair(inst, 1, 2), m[2, 1] == inst$pairs[1])
e <- tryCatch(load(tempfile()), instgen_error = function(e) e)
e$status
e$errno
}
