SELECT TotalSum, "Mixed Case", "it""s", "UPPER", "lower", MixedVar FROM out_renamed;
