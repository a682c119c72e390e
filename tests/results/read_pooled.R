# Reads pooled.csv as a lab's R script would, with read.csv's defaults: every number column must
# come out numeric and every code text. Then computes the per-cell summary itself (n, mean, SD, SE,
# the mean's 95% interval from qt, refusals) and writes it as CSV.
#   Rscript read_pooled.R pooled.csv summary.csv
args <- commandArgs(trailingOnly = TRUE)
pooled <- read.csv(args[1], fileEncoding = "UTF-8")
numbers <- c("carrier_hz", "width_ms", "cycles", "matched_hz", "semitones", "response_ms", "low_limit_hz",
             "high_limit_hz", "order_index")
codes <- c("participant", "session", "source", "answer", "date", "booth")
for (column in numbers) if (!is.numeric(pooled[[column]])) stop(column, " is not numeric")
for (column in codes) if (!is.character(pooled[[column]])) stop(column, " is not text")

cells <- unique(pooled[, c("carrier_hz", "width_ms")])
rows <- lapply(seq_len(nrow(cells)), function(i) {
  here <- pooled[pooled$carrier_hz == cells$carrier_hz[i] & pooled$width_ms == cells$width_ms[i], ]
  x <- here$semitones[here$answer == "matched"]
  n <- length(x)
  m <- if (n > 0) mean(x) else NA
  s <- if (n > 1) sd(x) else NA
  se <- s / sqrt(n)
  half <- if (n > 1) qt(0.975, n - 1) * se else NA
  data.frame(carrier_hz = cells$carrier_hz[i], width_ms = cells$width_ms[i], n = n, mean = m, sd = s, se = se,
             ci95_low = m - half, ci95_high = m + half, refused = sum(here$answer == "refused"),
             answered = sum(here$answer %in% c("matched", "refused")))
})
write.csv(do.call(rbind, rows), args[2], row.names = FALSE, na = "")
