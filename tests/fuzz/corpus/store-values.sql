-- Seeds for the store loader: a store of recorded studies changed by each statement below (one
-- store a line), as a tampered or damaged store holds its values. Each names a value outside its
-- domain; a loader that uses it unchecked crashes or runs without end.
UPDATE answers SET cell = 100000 WHERE rowid = (SELECT min(rowid) FROM answers)
UPDATE answers SET cell = -7 WHERE rowid = (SELECT max(rowid) FROM answers)
UPDATE trials SET cell = 4000 WHERE rowid = (SELECT min(rowid) FROM trials)
UPDATE sessions SET start_draws = 9000000000000000000
UPDATE trials SET draws = -5 WHERE rowid = (SELECT min(rowid) FROM trials)
